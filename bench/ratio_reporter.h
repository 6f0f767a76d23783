// A console report followed by one line comparing two benchmarks: how much
// longer the first takes than the second (medians when run with
// repetitions).

#ifndef KXOES_BENCH_RATIO_REPORTER_H_
#define KXOES_BENCH_RATIO_REPORTER_H_

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// The run that stands for its benchmark: the only one, or the median of
// repetitions.
inline bool IsRepresentative(const benchmark::BenchmarkReporter::Run& run) {
  return run.run_type == benchmark::BenchmarkReporter::Run::RT_Iteration
             ? run.repetitions <= 1
             : run.aggregate_name == "median";
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // label describes the comparison, e.g. "small call: irpc/bare".
  RatioReporter(std::string subject, std::string baseline, std::string label)
      : subject_(std::move(subject)), baseline_(std::move(baseline)), label_(std::move(label)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!IsRepresentative(run)) continue;
      if (run.run_name.function_name == subject_) subject_ns_ = run.GetAdjustedRealTime();
      if (run.run_name.function_name == baseline_) baseline_ns_ = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (subject_ns_ > 0 && baseline_ns_ > 0) {
      std::printf("\n%s: %.1f us against %.1f us, ratio %.3f\n", label_.c_str(),
                  subject_ns_ / 1000, baseline_ns_ / 1000, subject_ns_ / baseline_ns_);
    }
  }

 private:
  std::string subject_;
  std::string baseline_;
  std::string label_;
  double subject_ns_ = 0;  // both in the unit the benchmarks report
  double baseline_ns_ = 0;
};

// main() of a benchmark program with such a report.
inline int RunWithRatio(int argc, char** argv, RatioReporter* reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(reporter);
  benchmark::Shutdown();
  return 0;
}

#endif  // KXOES_BENCH_RATIO_REPORTER_H_
