// The field tables of the records (see records/fields_private.h), for the records'
// own code and for the tests that walk them.
#pragma once

#include "records/fields_private.h"

extern const FIELD_TABLE APP_INIT_DATA_FIELDS;
extern const FIELD_TABLE GLOBAL_PREFS_FIELDS;
extern const FIELD_TABLE HOST_INFO_FIELDS;
extern const FIELD_TABLE PROXY_INFO_FIELDS;

// A vendor record (COPROC_CUDA, COPROC_ATI, COPROC_INTEL_GPU) is read with
// the rows every vendor record begins with, its own, and those every vendor
// record ends with, and written in that order.
extern const FIELD_TABLE COPROC_HEAD_FIELDS;
extern const FIELD_TABLE COPROC_CUDA_FIELDS;
extern const FIELD_TABLE COPROC_ATI_FIELDS;
extern const FIELD_TABLE COPROC_INTEL_GPU_FIELDS;
extern const FIELD_TABLE COPROC_TAIL_FIELDS;

extern const FIELD_TABLE COPROC_OPENCL_FIELDS;
extern const FIELD_TABLE OPENCL_CPU_PROP_FIELDS;
extern const FIELD_TABLE PCI_INFO_FIELDS;
