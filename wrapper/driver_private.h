// What the driver's files share (driver.cpp, job_start.cpp,
// client_requests.cpp): the outcomes a step comes to, and the steps the
// driver runs. Main thread only.
#pragma once

#include "wrapper/driver.h"

// A step that went well; a step that ends the job as how says, with status.
JOB_OUTCOME job_goes_on();
JOB_OUTCOME job_ends(JOB_END how, int status);

// A file of the slot is there but another program keeps it from being read
// past the file retries: the client is asked to start the wrapper again
// later (what names the file, a text that lives as long as the process).
JOB_OUTCOME try_again_later(const char* what);

// A request ends the job at once: its line in the log, then status.
JOB_OUTCOME end_by_request(END_REQUEST request, int status);

// The end the runtime recorded when a checkpoint write left its critical
// section with a quit (0) or an abort (194) pending; the job goes on
// without one.
JOB_OUTCOME requested_end();

// Writes the wrapper's checkpoint; a quit or abort taken meanwhile ends the
// job once it is written.
JOB_OUTCOME save_checkpoint(int ntasks_completed, double cpu);

// Everything before the first task: the runtime, the job file, the inputs,
// the checkpoint and the daemons.
JOB_OUTCOME start_job(WRAPPER_STATE& ws);
