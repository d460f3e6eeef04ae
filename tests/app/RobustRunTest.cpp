// Whole runs of the executable under faults: outputs that cannot be written,
// a second run in the same directory, stop signals, killed runs and re-runs,
// hostile names, lattices too large for the machine, and long stochastic runs
// after every population has died.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// How the child process sets up its working directory before the program starts.
enum class Where {
    Directory,         // runs in `dir`
    RemovedDirectory,  // runs in `dir`, which is removed once the child is in it
    TinyTmpfs,         // runs in `dir` with a 64 kB tmpfs mounted on it (own mount namespace)
    LimitedMemory,     // runs in `dir` with an address-space limit of 512 MiB (ulimit -v)
};

// Address-sanitizer builds reserve far more address space than a limit allows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The child's exit status when it could not prepare its working directory.
constexpr int kCannotPrepare = 77;

int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

// Starts the program in `dir` with `arguments`; standard output and error go
// to the files `outPath` and `errPath` (absolute). Returns the child's id.
pid_t start(const fs::path& dir, const std::vector<std::string>& arguments, const fs::path& outPath,
            const fs::path& errPath, Where where = Where::Directory) {
    std::vector<std::string> argv{MICROCOSM_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Child: only async-signal-safe calls from here on.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(kCannotPrepare);
    if (where == Where::TinyTmpfs) {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(kCannotPrepare);
    }
    if (where == Where::LimitedMemory) {
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = rlim_t{512} << 20;
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(kCannotPrepare);
    }
    if (chdir(dir.c_str()) != 0) _exit(kCannotPrepare);
    if (where == Where::RemovedDirectory && rmdir(dir.c_str()) != 0) _exit(kCannotPrepare);
    std::vector<char*> raw;
    for (std::string& argument : argv) raw.push_back(argument.data());
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    _exit(kCannotPrepare);
}

// Runs the program to its end.
Result run(const fs::path& dir, const std::vector<std::string>& arguments, Where where = Where::Directory) {
    const fs::path out = fs::absolute("stdout.capture");
    const fs::path err = fs::absolute("stderr.capture");
    const pid_t pid = start(dir, arguments, out, err, where);
    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);
    return {statusOf(waitStatus), readFile(out), readFile(err)};
}

// Waits (up to a minute) until `ready` holds; false when it never did.
template <typename Condition>
// Checks every 10 ms, for up to 5 minutes (a sanitizer build on a busy
// machine is slow; a condition that holds ends the wait at once).
bool waitFor(Condition ready) {
    for (int i = 0; i < 30000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A started run that is killed and reaped if a failed check leaves it
// running, so that no run outlives its test.
class RunningChild {
public:
    explicit RunningChild(pid_t pid) : pid_(pid) {}
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;
    ~RunningChild() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    // Waits for the run to end; its wait status.
    int wait() {
        int waitStatus = 0;
        waitpid(pid_, &waitStatus, 0);
        pid_ = -1;
        return waitStatus;
    }

private:
    pid_t pid_;
};

// Lines of a text (the part after the last "\n" is not a line).
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Tab-terminated values of a table row.
size_t columnsOf(const std::string& row) {
    size_t count = 0;
    for (char c : row) count += c == '\t';
    return count;
}

// Number of population codes in a popCodes.txt text (after its title line).
size_t codesIn(const std::string& text) {
    const std::vector<std::string> lines = linesOf(text);
    return lines.empty() ? 0 : lines.size() - 1;
}

// Total bytes of the regular files under `dir`.
uintmax_t bytesUnder(const fs::path& dir) {
    uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) bytes += entry.file_size();
    return bytes;
}

// A small world with two declared populations and random genetic events
// (the declarations of the genetic-events regression case), iterated
// `generations` times with S_ITERATE and nothing else.
std::string eventsScript(const std::string& generations) {
    std::string text = readFile(fs::path(MICROCOSM_SOURCE_DIR) / "tests/regression/genetic_events/script.txt");
    const size_t commands = text.find("end declare\n") + std::string("end declare\n").size();
    return text.substr(0, commands) + "S_ITERATE = " + generations + "\n";
}

class RobustRunTest : public ::testing::Test {
protected:
    TempWorkDir dir;
    // The run directory, beside the captured console files.
    fs::path runDir() {
        fs::create_directories("run");
        return fs::absolute("run");
    }
};

TEST_F(RobustRunTest, OutputThatCannotBeWrittenIsReportedAndEndsWithStatusFour) {
    struct Case {
        const char* what;
        const char* fullFile;  // made a link to /dev/full (a device that is always full)
        std::vector<std::string> extra;
        std::string message;
    };
    const Case cases[] = {
        {"a table on a full device", "popSize.txt", {},
         "Cannot write file popSize.txt (No space left on device): its output is incomplete"},
        {"the log on a full device", "log.txt", {"--seed", "1"},
         "Cannot write file log.txt (No space left on device): its output is incomplete"},
        {"a site table on a full device", "statistics/1.1.1_popSize.txt", {},
         "Cannot write file statistics/1.1.1_popSize.txt (No space left on device): its output is incomplete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir caseDir;
        const fs::path work = runDir();
        writeFile(work / "script.txt", eventsScript("5"));
        fs::create_directories((work / c.fullFile).parent_path());
        fs::create_symlink("/dev/full", work / c.fullFile);
        std::vector<std::string> arguments{"script.txt"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const Result result = run(work, arguments);
        EXPECT_EQ(result.status, 4);
        // Once on the console, whatever the stream it was found on.
        const std::string err = result.err;
        ASSERT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(err.find(c.message), err.rfind(c.message)) << err;
        if (std::string(c.fullFile) != "log.txt") {
            const std::string log = readFile(work / "log.txt");
            EXPECT_NE(log.find(c.message + "\n"), std::string::npos) << log;
        }
        // The other tables are still written.
        EXPECT_FALSE(readFile(work / "dump.substr.txt").empty());
    }
}

TEST_F(RobustRunTest, ADirectoryThatCannotBeWrittenIsRefusedBeforeTheRun) {
    struct Case {
        const char* what;
        Where where;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"working directory removed", Where::RemovedDirectory, 1,
         "cannot be written (No such file or directory): the run is not started\n"},
        {"a 64 kB file system", Where::TinyTmpfs, 4, "(No space left on device)"},
    };
    const std::string script = fs::absolute("script.txt").string();
    // A lattice of 100 sites writes far more than 64 kB of tables.
    std::string text = eventsScript("20");
    text.replace(text.find("DIMENSION = 2D: 2x2"), 19, "DIMENSION = 2D: 10x10");
    writeFile(script, text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path work = fs::absolute(std::string("case-") + std::to_string(&c - cases.data()));
        fs::create_directories(work);
        const Result result = run(work, {script}, c.where);
        if (result.status == kCannotPrepare) {
            std::cout << "[ skipped  ] " << c.what << ": this machine does not allow it\n";
            continue;
        }
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // A read-only directory, for a user the permissions apply to.
    if (geteuid() != 0) {
        const fs::path work = runDir();
        fs::permissions(work, fs::perms(0555));
        const Result result = run(work, {script});
        fs::permissions(work, fs::perms(0755));
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("cannot be written (Permission denied): the run is not started"), std::string::npos)
            << result.err;
        EXPECT_FALSE(fs::exists(work / "popSize.txt"));
    }
}

TEST_F(RobustRunTest, ASecondRunInTheSameDirectoryIsRefusedAndAStaleLockIsTakenOver) {
    const fs::path work = runDir();
    writeFile(work / "script.txt", eventsScript("100000"));
    RunningChild firstRun(
        start(work, {"script.txt", "--seed", "3"}, fs::absolute("first.out"), fs::absolute("first.err")));
    const pid_t first = firstRun.pid();
    ASSERT_TRUE(waitFor([&] { return linesOf(readFile(work / "popSize.txt")).size() > 100; }));
    ASSERT_EQ(readFile(work / "microcosm.lock"), std::to_string(first) + "\n");

    const Result second = run(work, {"script.txt"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err.rfind("microcosm: Another run (process " + std::to_string(first) + ") is using the directory " +
                                   work.string() + " (lock file microcosm.lock): this run is not started\n",
                               0),
              0u)
        << second.err;
    kill(first, SIGKILL);
    EXPECT_EQ(statusOf(firstRun.wait()), 128 + SIGKILL);

    // The killed run's lock names a process that is gone: the next run takes it over.
    ASSERT_TRUE(fs::exists(work / "microcosm.lock"));
    writeFile(work / "script.txt", eventsScript("5"));
    const Result third = run(work, {"script.txt", "--seed", "3"});
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_FALSE(fs::exists(work / "microcosm.lock"));
    EXPECT_EQ(linesOf(readFile(work / "popSize.txt")).size(), 6u);  // set-up + 5 generations
}

TEST_F(RobustRunTest, AStopSignalEndsTheRunOnAWholeGeneration) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempWorkDir caseDir;
        const fs::path work = runDir();
        writeFile(work / "script.txt", eventsScript("100000") + "ITERATE = 5\n");
        RunningChild running(start(work, {"script.txt", "--seed", "5"}, fs::absolute("out"), fs::absolute("err")));
        ASSERT_TRUE(waitFor([&] { return linesOf(readFile(work / "popSize.txt")).size() > 100; }));
        kill(running.pid(), signal);
        EXPECT_EQ(statusOf(running.wait()), 128 + signal);

        // The log names the last whole generation; every table ends on it.
        const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
        const std::vector<std::string> log = linesOf(readFile(work / "log.txt"));
        ASSERT_FALSE(log.empty());
        const std::string prefix = "Run stopped by signal " + std::to_string(signal) + " (" + name + ") after generation ";
        ASSERT_EQ(log.back().rfind(prefix, 0), 0u) << log.back();
        const long generation = std::stol(log.back().substr(prefix.size()));
        EXPECT_EQ(log.back(), prefix + std::to_string(generation) + "; every table ends on that generation");
        EXPECT_NE(readFile("err").find("microcosm: " + log.back() + "\n"), std::string::npos);
        EXPECT_GT(generation, 6);  // past the commands before S_ITERATE
        // One row per generation plus the set-up row (and a header line where
        // the table has one), every row whole.
        const std::pair<const char*, size_t> tables[] = {{"popSize.txt", 0},
                                                         {"dump.substr.txt", 0},
                                                         {"statistics/1.1.1_popSize.txt", 0},
                                                         {"statistics/biography/A.txt", 1}};
        for (const auto& [table, header] : tables) {
            const std::string text = readFile(work / table);
            ASSERT_FALSE(text.empty()) << table;
            EXPECT_EQ(text.back(), '\n') << table;
            EXPECT_EQ(linesOf(text).size(), static_cast<size_t>(generation) + 1 + header) << table;
        }
        // The codes cover every column, and the lock is gone.
        EXPECT_EQ(codesIn(readFile(work / "popCodes.txt")), columnsOf(linesOf(readFile(work / "popSize.txt")).back()));
        EXPECT_FALSE(fs::exists(work / "microcosm.lock"));
    }
}

TEST_F(RobustRunTest, AKilledRunLeavesCodesForEveryColumnAndARerunStartsAfresh) {
    const fs::path work = runDir();
    // An earlier, longer run in the directory: genotype snapshots of many
    // generations, biographies of the types that arose in it.
    writeFile(work / "script.txt", eventsScript("150"));
    ASSERT_EQ(run(work, {"script.txt", "--seed", "11"}).status, 0);
    const fs::path lastSnapshot = work / "statistics/monomorph_population/1.1.1.monomorphPop1_on_000150_generation.txt";
    ASSERT_TRUE(fs::exists(lastSnapshot));
    const std::string earlierEvents = readFile(work / "events.txt");
    const size_t earlierCodes = codesIn(readFile(work / "popCodes.txt"));
    ASSERT_GT(earlierCodes, 2u);

    // A run of the two declared populations only, killed while it runs:
    // popCodes.txt is its own, with a code for every column of its tables.
    std::string quiet = eventsScript("100000");
    for (const char* key : {"MUT_PROBABILITY = 0.2", "HOR_PROBABILITY = 0.2", "GENE_LOSS_PROBABILITY = 0.2"})
        quiet.replace(quiet.find(key), std::string(key).size(), std::string(key).substr(0, std::string(key).size() - 3) + "0");
    writeFile(work / "script.txt", quiet);
    RunningChild running(start(work, {"script.txt", "--seed", "11"}, fs::absolute("out"), fs::absolute("err")));
    // Past the earlier run's 151 rows: this run's own table.
    ASSERT_TRUE(waitFor([&] { return linesOf(readFile(work / "popSize.txt")).size() > 300; }));
    kill(running.pid(), SIGKILL);
    running.wait();
    const std::vector<std::string> rows = linesOf(readFile(work / "popSize.txt"));
    EXPECT_EQ(columnsOf(rows.back()), 2u);
    EXPECT_EQ(codesIn(readFile(work / "popCodes.txt")), 2u);
    // Nothing of the earlier run's per-run outputs is left beside it.
    EXPECT_FALSE(fs::exists(lastSnapshot));
    for (const auto& entry : fs::directory_iterator(work / "statistics/biography")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "A.txt" || name == "B.txt" || name == "N0.txt" || name == "N1.txt" || name == "S0.txt" ||
                    name == "S1.txt")
            << name;
    }
    // The events file is kept and appended to.
    EXPECT_EQ(readFile(work / "events.txt").rfind(earlierEvents, 0), 0u);

    // A re-run after the killed one: codes and columns agree at the end too.
    writeFile(work / "script.txt", eventsScript("40"));
    const Result rerun = run(work, {"script.txt", "--seed", "11"});
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(codesIn(readFile(work / "popCodes.txt")), columnsOf(linesOf(readFile(work / "popSize.txt")).back()));
}

TEST_F(RobustRunTest, HostileNamesNeverBecomePathsAndEqualNamesGetFilesOfTheirOwn) {
    struct Case {
        const char* what;
        std::string name;
        std::string reason;  // empty: the name is usable
    };
    const Case cases[] = {
        {"parent of the script", "../../script", "it contains a path separator"},
        {"escaping the directory", "../../../escaped", "it contains a path separator"},
        {"a sub-directory", "a/b", "it contains a path separator"},
        {"a backslash", "a\\b", "it contains a path separator"},
        {"parent directory", "..", "it contains \"..\" or is \".\""},
        {"current directory", ".", "it contains \"..\" or is \".\""},
        {"empty", "", "it is empty"},
        {"a control character", "x\x1by", "it contains a control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir caseDir;
        fs::create_directories("deep/er/run");
        const fs::path work = fs::absolute("deep/er/run");
        std::string text = eventsScript("2");
        text.replace(text.find("POP_NAME = A"), 12, "POP_NAME = " + c.name);
        writeFile(work / "script.txt", text);
        const std::string before = readFile(work / "script.txt");
        const Result result = run(work, {"script.txt"});
        // The refused name is a script problem: the run completes and says so.
        EXPECT_EQ(result.status, 3) << result.err;
        EXPECT_EQ(result.err, "1 script problem: see log.txt\n");
        EXPECT_EQ(readFile(work / "script.txt"), before);
        EXPECT_FALSE(fs::exists("deep/script.txt"));
        EXPECT_FALSE(fs::exists("escaped.txt"));
        const std::string shown = c.name == "x\x1by" ? "x\\x1by" : c.name;
        EXPECT_NE(readFile(work / "log.txt").find("): POP_NAME \"" + shown + "\" cannot name output files (" + c.reason +
                                                  "); the default name is used; the line is skipped\n"),
                  std::string::npos)
            << readFile(work / "log.txt");
        // The default name of population 1; every biography is a file of
        // the biography folder; nothing was written outside the run.
        EXPECT_TRUE(fs::exists(work / "statistics/biography/P1.txt"));
        for (const auto& entry : fs::recursive_directory_iterator(work / "statistics/biography"))
            EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        for (const auto& entry : fs::recursive_directory_iterator(caseDir.path()))
            EXPECT_TRUE(entry.path().filename() != "escaped.txt" && entry.path().filename() != "b.txt") << entry.path();
    }

    // Equal names: two populations named A, one named like a substrate.
    std::string text = eventsScript("2");
    text.replace(text.find("POP_NAME = B"), 12, "POP_NAME = A");
    text.replace(text.find("end declare"), 0,
                 "POPULATION = 3\nSIZE = 4e7\nPOP_NAME = N0\nGENE_S = 1; allele_values = 1.0; "
                 "allele_concentrations = 1\nend pop\n");
    const fs::path work = runDir();
    writeFile(work / "script.txt", text);
    EXPECT_EQ(run(work, {"script.txt"}).status, 0);
    const std::string log = readFile(work / "log.txt");
    EXPECT_NE(log.find("The name \"A\" of population 2 is taken by an earlier substrate or population: its biography "
                       "is written to statistics/biography/A_2.txt\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("The name \"N0\" of population 3 is taken by an earlier substrate or population: its biography "
                       "is written to statistics/biography/N0_2.txt\n"),
              std::string::npos)
        << log;
    // Each file holds one subject: a header and one row per generation
    // (set-up and 2 random ones).
    for (const char* file : {"A.txt", "A_2.txt", "N0.txt", "N0_2.txt"}) {
        SCOPED_TRACE(file);
        const std::vector<std::string> lines = linesOf(readFile(work / "statistics/biography" / file));
        EXPECT_EQ(lines.size(), 1u + 3u);
    }
    EXPECT_EQ(linesOf(readFile(work / "statistics/biography/A_2.txt")).front(), "A\t(1, 1, 1)\t(1, 2, 1)\t(2, 1, 1)\t(2, 2, 1)\t");
}

TEST_F(RobustRunTest, ALatticeTooLargeForTheMachineIsRefusedBeforeAnythingIsWritten) {
    const fs::path work = runDir();
    std::string text = eventsScript("5");
    // 49.75 million sites: below the declaration limit of 50 million.
    text.replace(text.find("DIMENSION = 2D: 2x2"), 19, "DIMENSION = 3D: 500x500x199");
    writeFile(work / "script.txt", text);
    writeFile(work / "popSize.txt", "an earlier run's table\n");
    const Result result = run(work, {"script.txt"});
    EXPECT_EQ(result.status, 1);
    const std::string start = "A lattice of 49750000 sites needs about ";
    EXPECT_NE(result.err.find("microcosm: " + start), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" bytes per site), more than the "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("of memory this run may use: the run is not started (use fewer sites)\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(readFile(work / "log.txt").find(start), std::string::npos);
    EXPECT_EQ(readFile(work / "popSize.txt"), "an earlier run's table\n");
    EXPECT_FALSE(fs::exists(work / "statistics"));
    EXPECT_FALSE(fs::exists(work / "microcosm.lock"));

    // Under an address-space limit (ulimit -v 524288) the limit is the memory.
    if (kAddressSanitizer) return;
    text.replace(text.find("DIMENSION = 3D: 500x500x199"), 27, "DIMENSION = 3D: 40x40x40");
    writeFile(work / "script.txt", text);
    const Result limited = run(work, {"script.txt"}, Where::LimitedMemory);
    EXPECT_EQ(limited.status, 1);
    EXPECT_NE(limited.err.find("microcosm: A lattice of 64000 sites needs about "), std::string::npos) << limited.err;
    EXPECT_NE(limited.err.find("more than the 537 MB of memory this run may use"), std::string::npos) << limited.err;
}

TEST_F(RobustRunTest, AModelTwoRunAfterExtinctionWritesTheSameBytesPerGeneration) {
    // Every population dies within a few generations (a death rate far above
    // any growth); random mutation, transfer and loss keep being drawn.
    std::string text = eventsScript("GENERATIONS");
    for (size_t at; (at = text.find("K_DEATH = 1e-10")) != std::string::npos;) text.replace(at, 15, "K_DEATH = 0.5");
    std::vector<uintmax_t> bytes;
    std::string lastEvents;
    for (const char* generations : {"300", "600", "900"}) {
        const fs::path work = fs::absolute(std::string("run") + generations);
        fs::create_directories(work);
        std::string script = text;
        script.replace(script.find("GENERATIONS"), 11, generations);
        writeFile(work / "script.txt", script);
        const Result result = run(work, {"script.txt", "2", "--seed", "4"});
        ASSERT_EQ(result.status, 0) << result.err;
        fs::remove(work / "script.txt");
        bytes.push_back(bytesUnder(work));
        lastEvents = readFile(work / "events.txt");
    }
    // Every population is empty at the end.
    const std::vector<std::string> rows = linesOf(readFile("run900/popSize.txt"));
    for (size_t c = 0; c < rows.back().size(); ++c) EXPECT_TRUE(rows.back()[c] == '0' || rows.back()[c] == '\t');
    // Each further 300 generations add the same bytes (rows of fixed width:
    // sizes of 0, substrates at their steady state), within a few bytes of
    // number formatting; no event concerns the dead populations.
    const double first = static_cast<double>(bytes[1] - bytes[0]);
    const double second = static_cast<double>(bytes[2] - bytes[1]);
    EXPECT_NEAR(second, first, first * 0.02) << bytes[0] << " " << bytes[1] << " " << bytes[2];
    EXPECT_EQ(lastEvents.find("transfered"), std::string::npos) << lastEvents;
}

}  // namespace
