/*
 * Folds the environment changes into one map, runs the converter with it and reduces how the run
 * ended to one status.
 */
#include "converter_process.h"

#include <map>

namespace {
constexpr int limit_seconds = 30;
} // namespace

converter_result run_converter_binary(const std::string& input,
                                      const std::vector<environment_change>& environment) {
    std::map<std::string, std::string> env;
    for (const auto& [name, value] : environment) {
        if (value) {
            env[name] = *value;
        } else {
            // Matters only when an earlier entry set this name: the last entry wins.
            env.erase(name);
        }
    }
    qv::test::program_result run =
        qv::test::run_program(QV_CONVERTER_BIN, env, input, "", limit_seconds);
    converter_result result;
    // A signal or a timeout overrides the exit code.
    result.status = run.signal != 0 || run.timed_out ? -1 : run.exit_code;
    result.console = std::move(run.out);
    result.errors = std::move(run.err);
    return result;
}
