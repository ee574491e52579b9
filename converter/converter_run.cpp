#include "converter/converter_run.h"

#include "converter/block_reader.h"
#include "converter/block_writer.h"
#include "converter/console.h"
#include "converter/record_conversion.h"
#include "hostdos/dos_files.h"
#include "hostdos/drives.h"
#include "hostdos/host_entry.h"

#include <csignal>

namespace qv::converter {

converter_state converter;

namespace {

constexpr std::string_view hold_name = "hold.$$$";

enum class outcome { go_on, stopped, failed };

void report_failure(std::string_view path, std::string_view what) {
    console_printf("\n\n%.*s could not be %.*s.\n", static_cast<int>(path.size()), path.data(),
                   static_cast<int>(what.size()), what.data());
}

void close_hold() {
    if (!converter.tempfile_open) return;
    hostdos::text_close(converter.tempfile);
    converter.tempfile_open = false;
}

// Makes the hold file anew; false (reported) when it cannot be created, and then whatever stands
// at its name is not this run's to remove.
bool make_hold() {
    converter.hold_made = hostdos::text_open_work(converter.tempfile, hold_name);
    if (!converter.hold_made) {
        report_failure(hold_name, "created");
        return false;
    }
    converter.tempfile_open = true;
    return true;
}

// Removes the hold file this run made; true when there is none left of its own.
bool delete_hold() {
    if (!converter.hold_made) return true;
    converter.hold_made = false;
    return hostdos::dos_delete(hold_name) == 0;
}

// The hold file, created where the run creates it, is closed before the report's text goes past
// it: the cut takes the cleaned text straight from the clean, so the file stays empty. False
// (reported) when it cannot be closed.
bool finish_hold() {
    converter.tempfile_open = false;
    if (hostdos::text_close(converter.tempfile)) return true;
    report_failure(hold_name, "written");
    return false;
}

// A missing report that the user lets pass reads as an empty one.
outcome open_report(std::string_view name, byte_source& in, bool& opened) {
    converter.filepath = converter.holdpath;
    converter.filepath += name;
    opened = hostdos::text_open_read(converter.infile, converter.filepath);
    if (opened) {
        in = read_ahead_source_of(converter.infile);
        return outcome::go_on;
    }
    in = byte_source{};
    return errhandle(converter.filepath) ? outcome::go_on : outcome::stopped;
}

// A report whose reading failed part way has given a text cut short: the run fails as with a file
// that cannot be written, rather than take the cut text for the whole report. False (reported)
// then; called before close_report, which forgets the failure.
bool report_read(bool opened) {
    if (!opened || (!converter.infile.failed && !reader_failed())) return true;
    report_failure(converter.filepath, "read");
    return false;
}

// The blocks handed to the block writer have gone first: a failure is known after the same byte
// as with the stream itself.
void close_report(bool opened) {
    reader_stop();
    if (opened) hostdos::text_close(converter.infile);
}

// The writer's thread never takes the signal of the file-size limit: the write it refused ends
// the run here, on the main thread, as that signal would have (unless it is ignored).
void end_if_too_large() {
    if (writer.too_large) ::raise(SIGXFSZ);
}

outcome output_written() {
    if (converter.out.to_writer && !writer_settle()) {
        end_if_too_large();
        converter.out.failed = true;
    }
    if (!converter.out.failed) return outcome::go_on;
    report_failure(converter.filetxt, "written");
    return outcome::failed;
}

// The NOTES steps. Opening the report comes first: until the cut begins nothing reaches the
// output or the console, so the question for a missing report stays where it was.
outcome convert_notes() {
    byte_source notes;
    bool opened = false;
    if (open_report("notes", notes, opened) == outcome::stopped) return outcome::stopped;
    outcome result = outcome::failed;
    if (finish_hold()) {
        convert_notes_text(notes, converter.out, converter.flag);
        result = output_written();
    }
    if (result == outcome::go_on && !report_read(opened)) result = outcome::failed;
    close_report(opened);
    return result;
}

outcome man_file(byte_source& in, byte_sink& out, int tipe, int flag) {
    console_write("\n Processing files for conversion...");
    if (!make_hold()) return outcome::failed;
    if (!finish_hold()) return outcome::failed;
    if (!convert_report_text(in, out, tipe, flag)) return outcome::go_on;
    return output_written();
}

// The work name in the output's directory; empty when the output's path is no DOS path.
std::string work_path_beside(std::string_view target) {
    hostdos::dos_path path = hostdos::canonical(target);
    if (path.error != hostdos::dos_path_error::none || path.parts.empty()) return {};
    path.parts.back() = output_work_name;
    return hostdos::dos_path_text(path);
}

bool open_output() {
    converter.worktxt = work_path_beside(converter.filetxt);
    if (converter.worktxt.empty() || !hostdos::dos_replaceable(converter.filetxt)) return false;
    if (!hostdos::text_open_work(converter.outfile, converter.worktxt)) return false;
    converter.outfile_open = true;
    return true;
}

// The whole output on the disk, then in place of the old file in one step. False (reported)
// when it is not there.
bool commit_output() {
    // The work file reaches the disk before it takes an old output's place, so that a crash
    // between the two leaves the old file or the whole new one, never an empty one. With no old
    // output there is nothing to keep, and the new file is written as any file is.
    const bool replaces_old = hostdos::dos_exists(converter.filetxt);
    bool written = !converter.out.to_writer || writer_flush();
    if (!written) end_if_too_large();
    written = (!replaces_old || hostdos::text_sync(converter.outfile)) && written;
    written = hostdos::text_close(converter.outfile) && written;
    converter.outfile_open = false;
    const int replaced = written ? hostdos::dos_replace(converter.worktxt, converter.filetxt) : -1;
    if (replaced != 0) {
        // Another program's file at the work name is none this run wrote: its own output was
        // never made.
        report_failure(converter.filetxt,
                       replaced == hostdos::dos_replace_not_written ? "created" : "written");
        return false;
    }
    return true;
}

// The unfinished output goes; the old file stays as it was.
void discard_output() {
    writer_reset();
    if (converter.outfile_open) hostdos::text_close(converter.outfile);
    converter.outfile_open = false;
    hostdos::dos_delete(converter.worktxt);
}

outcome convert_report(std::string_view name, int tipe) {
    byte_source in;
    bool opened = false;
    if (open_report(name, in, opened) == outcome::stopped) return outcome::stopped;
    outcome result = man_file(in, converter.out, tipe, converter.flag);
    if (result == outcome::go_on && !report_read(opened)) result = outcome::failed;
    close_report(opened);
    return result;
}

} // namespace

void converter_reset() {
    reader_stop();
    writer_reset();
    if (converter.tempfile_open) hostdos::text_close(converter.tempfile);
    if (converter.outfile_open) hostdos::text_close(converter.outfile);
    converter.holdpath.clear();
    converter.filepath.clear();
    converter.filetxt.clear();
    converter.worktxt.clear();
    converter.flag = 0;
    converter.tempfile_open = false;
    converter.hold_made = false;
    converter.outfile_open = false;
    converter.out = byte_sink{};
}

void ask_directory() {
    for (;;) {
        console_write("\nInstant Recall is normally loaded in a subdirectory named IR.");
        console_write("\nPress <ENTER> to accept the default drive and path information, or enter");
        console_write("\nthe correct drive and path information. [c:\\ir]: ");
        std::string buffer = read_line(directory_input_chars);
        if (buffer.empty()) {
            converter.holdpath = "C:\\ir\\";
            return;
        }
        if (buffer.size() <= max_directory_chars) {
            converter.holdpath = buffer + "\\";
            return;
        }
        console_printf("\n\nThe drive and path are too long: at most %zu characters.\n",
                       max_directory_chars);
    }
}

void ask_output_name() {
    console_write("\n\nYou must give the converted file a unique named [eg. TEMP].");
    console_write("\nEnter the filename [TEMP]: ");
    std::string filebuff = read_line(name_input_chars);
    converter.filetxt = "c:\\qv\\" + (filebuff.empty() ? std::string("TEMP") : filebuff) + ".wd";
}

void ask_header() {
    console_write("\n\nInstant Recall separates its records into note items, task items,");
    console_write("\nschedule items, and people items.  You can maintain Instant Recall's");
    console_write("\nreport column heading as a one line label on the first line of each");
    console_write("\nrecord.  This label will make it easier to group similar records.");
    console_write("\n\nDo you wish the converted records to have this header (Y/N) ? [Y]: ");
    int key = read_key_echo();
    converter.flag = (key == 'n' || key == 'N') ? no_labels : 0;
}

bool errhandle(std::string_view filein) {
    console_printf("\n\n%.*s could not be opened.", static_cast<int>(filein.size()), filein.data());
    console_write("\n\nIf this file was intentionally left out then answer <Y>es below.  If ");
    console_write("\nthis error was not expected, and you would like to restart this");
    console_write("\nprocedure, enter <N>o below.");
    console_write("\n\n\t\tCONTINUE (Y\\N) [N]: ");
    int key = read_key_echo();
    if (key == 'Y' || key == 'y') return true;
    close_hold();
    delete_hold();
    return false;
}

// The work files are on record with the exit guard from their creation (hostdos): a signal
// removes them.
int convert_reports() {
    if (!make_hold()) return status_file_failed;
    if (!open_output()) {
        close_hold();
        delete_hold();
        report_failure(converter.filetxt, "created");
        return status_file_failed;
    }
    // A drive with limited space is written block by block in turn, so that a full disk is met
    // as the stream meets it.
    if (hostdos::dos_space_limited(converter.outfile.handle)) {
        converter.out = sink_of(converter.outfile);
    } else {
        writer_open(converter.outfile.handle);
        converter.out = sink_of_writer();
    }
    console_write("\n\n Processing files for conversion...");

    struct later_report {
        std::string_view name;
        int tipe;
    };
    constexpr later_report later[] = {
        {"people", kind_people}, {"schedule", kind_schedule}, {"tasks", kind_tasks}};
    outcome result = convert_notes();
    for (const later_report& report : later) {
        if (result != outcome::go_on) break;
        result = convert_report(report.name, report.tipe);
    }

    if (result == outcome::stopped) {
        discard_output();
        return 0;
    }
    if (result == outcome::go_on && !commit_output()) result = outcome::failed;
    close_hold();
    if (result == outcome::failed) {
        discard_output();
        delete_hold();
        return status_file_failed;
    }
    return delete_hold() ? 0 : status_hold_not_deleted;
}

int run_converter() {
    run_cls();
    console_write("Welcome to IR-TO-QV, Quorvel's Instant Recall(tm) to Quorvel");
    console_write("\nconversion utility.");
    console_write("\n\n\t\tInstant Recall is a registered trademark of Chronologic Corp.\n\n");
    run_pause();
    run_cls();
    ask_directory();
    ask_output_name();
    ask_header();
    int status = convert_reports();
    console_end_line();
    console_flush();
    return status;
}

} // namespace qv::converter
