#pragma once
// A console reporter that also keeps each benchmark's time, so that a benchmark can print the
// ratios of its rows after the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// Prints as usual and keeps each benchmark's real time per iteration: the median of its
// repetitions when they are run, else the times of its runs.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[run.run_name.str()] = seconds;
            else if (run.run_type == Run::RT_Iteration)
                runs_[run.run_name.str()].push_back(seconds);
        }
    }

    // Seconds per iteration, or 0 when the benchmark did not run.
    double Seconds(const std::string& name) const {
        if (auto median = medians_.find(name); median != medians_.end()) return median->second;
        auto times = runs_.find(name);
        if (times == runs_.end()) return 0;
        std::vector<double> sorted = times->second;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }

  private:
    std::map<std::string, double> medians_;
    std::map<std::string, std::vector<double>> runs_;
};
