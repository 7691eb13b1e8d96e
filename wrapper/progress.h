// The job's fraction done, from the tasks' weights.
#pragma once

#include <vector>

#include "wrapper/task.h"

// Each task's share of the job is its weight over the sum of the weights.
// When the weights do not sum to a positive finite number, every task gets
// an equal share instead, so no report ever divides by zero.
struct JOB_PROGRESS {
    std::vector<double> shares;

    void set_weights(const std::vector<TASK>& tasks);
    // Share of the tasks before task i.
    double fraction_before(int i) const;
    // Fraction done while task i reports its own fraction f (in [0, 1]).
    double fraction_during(int i, double f) const;
};
