/*
 * Turns task weights into shares that sum to about 1; set_weights must run before either fraction
 * is asked for, since without shares both give 0.
 */
#include "wrapper/progress.h"

#include <cmath>

#include "common/fraction.h"

void JOB_PROGRESS::set_weights(const std::vector<TASK>& tasks) {
    double total_weight = 0;
    for (const TASK& t : tasks) total_weight += t.desc.weight;
    shares.clear();
    for (const TASK& t : tasks) {
        // A weight of inf or nan makes the sum useless as well.
        bool weighted = total_weight > 0 && std::isfinite(total_weight);
        // Weights 1 and 3 give 0.25 and 0.75; four tasks of weight 0 get 0.25 each.
        shares.push_back(weighted ? t.desc.weight / total_weight : 1.0 / (double)tasks.size());
    }
}

double JOB_PROGRESS::fraction_before(int i) const {
    double weight_done = 0;
    for (int k = 0; k < i && k < (int)shares.size(); k++) weight_done += shares[k];
    return clamp_fraction(weight_done);
}

double JOB_PROGRESS::fraction_during(int i, double f) const {
    double share = i < (int)shares.size() ? shares[i] : 0;
    // With shares 0.25 and 0.75, task 1 half done gives 0.25 + 0.5 * 0.75 = 0.625.
    return clamp_fraction(fraction_before(i) + f * share);
}
