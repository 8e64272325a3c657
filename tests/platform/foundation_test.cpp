/*
 * Tests the services under the application: notifications, stored settings, atomic file writes,
 * resource lookup, standard folders, time, logging and JSON. Tests that touch the disk work in a
 * temporary folder created before each one and removed afterwards. The settings tests often close
 * one store and open another on the same folder, which stands for a restart and shows what really
 * reached the file. Crashes and exhausted file descriptors are tried out in a child process, whose
 * exit code carries the result back, so the test program itself goes on unharmed.
 */
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/Time.h"
#include "platform/foundation/UserDefaults.h"

#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace foundation;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    // The old value is copied before setenv, because the pointer from getenv may not survive the
    // change. Objects for the same variable must be nested, so that each one puts back what it
    // found.
    ScopedEnvironment(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        // A variable that was not set is removed again rather than left empty, since code may
        // treat the two differently.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // The pointer is kept, not the text, so the name must outlive the object; a string literal
    // does.
    const char* name_;
    std::optional<std::string> old_;
};

// The fixture behind the suites that need files. Each suite gives it an alias, which becomes the
// suite's name in the results.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { remove_temp_folder(folder); }
    // The stream is a temporary, so the text is flushed and the file closed when the statement
    // ends.
    void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    std::string folder;
};

}

TEST(NotificationCenter, ReachesObserversOfAnySenderAndStopsAfterRemoval)
{
    NotificationCenter center;
    int editor = 0, settings = 0, picky = 0;
    // Only the addresses of these two matter, as identities of senders; their values are never
    // read.
    int sender, other_sender;
    const void* seen_object = nullptr;
    ObserverToken editor_authorized = center.addObserver("Authorized", [&](const Notification& n) {
        ++editor;
        seen_object = n.object;
        EXPECT_EQ(n.name, "Authorized");
    });
    ObserverToken editor_other = center.addObserver("Other", [&](const Notification&) { ++editor; });
    ObserverToken settings_token = center.addObserver("Authorized", [&](const Notification&) { ++settings; });
    ObserverToken picky_token = center.addObserver(
        "Authorized", [&](const Notification&) { ++picky; }, &sender);

    center.post("Authorized", &sender);
    center.post("Authorized", &other_sender);
    // A post without a sender still reaches observers of any sender, but not one that asked for a
    // particular sender. Being the last post, it also leaves seen_object null.
    center.post("Authorized");
    EXPECT_EQ(editor, 3);
    EXPECT_EQ(settings, 3);
    EXPECT_EQ(picky, 1);
    EXPECT_EQ(seen_object, nullptr);

    // On request, and by going away.
    editor_authorized.remove();
    {
        // The move takes the registration along, and the end of this block destroys its new owner.
        // The token moved from is inactive afterwards.
        ObserverToken gone = std::move(editor_other);
    }
    EXPECT_FALSE(editor_authorized.isActive());
    EXPECT_FALSE(editor_other.isActive());
    EXPECT_TRUE(settings_token.isActive());
    center.post("Authorized", &sender);
    center.post("Other", &sender);
    EXPECT_EQ(editor, 3);
    EXPECT_EQ(settings, 4);
    EXPECT_EQ(picky, 2);

    // A token given a new registration lets the old one go.
    settings_token = center.addObserver("Other", [&](const Notification&) { settings += 10; });
    // The token no longer listens for "Authorized", so this post adds nothing; the next one adds
    // 10 to the 4 counted so far.
    center.post("Authorized");
    center.post("Other");
    EXPECT_EQ(settings, 14);
}

TEST(NotificationCenter, PostsOnThePostingThreadAndToleratesRemovalDuringAPost)
{
    NotificationCenter center;
    // Declared before the first handler, which captures it by reference, and filled in before the
    // post.
    ObserverToken second;
    int second_calls = 0;
    std::thread::id handler_thread;
    ObserverToken first = center.addObserver("N", [&](const Notification&) {
        handler_thread = std::this_thread::get_id();
        // Removes an observer of the very notification being delivered. It must not be called
        // later in the same post, even though it was registered when the post began.
        second.remove();
    });
    second = center.addObserver("N", [&](const Notification&) { ++second_calls; });
    std::thread::id poster;
    // Joining at once makes the results written on the other thread visible to the checks below.
    std::thread([&] {
        poster = std::this_thread::get_id();
        center.post("N");
    }).join();
    EXPECT_EQ(handler_thread, poster);
    EXPECT_EQ(second_calls, 0);
}

TEST(NotificationCenter, ATokenThatOutlivesItsCentreDoesNothing)
{
    ObserverToken token;
    {
        NotificationCenter center;
        token = center.addObserver("N", [](const Notification&) {});
        EXPECT_TRUE(token.isActive());
    }
    EXPECT_FALSE(token.isActive());
    // The centre is gone by now, so removal must do nothing rather than reach into it.
    token.remove();
}

using UserDefaultsTest = TempFolder;

TEST_F(UserDefaultsTest, FallsBackToRegisteredValuesWhichAreNeverWritten)
{
    {
        UserDefaults defaults(folder);
        defaults.registerDefaults({{"UseGeotagging", true}, {"StartWithEffect", 0}, {"ShowSliderPresets", 0}});
        EXPECT_TRUE(defaults.boolean("UseGeotagging"));
        EXPECT_EQ(defaults.integer("StartWithEffect"), 0);
        EXPECT_EQ(defaults.integer("LaunchesCount"), 0);
        // A missing number reads as 0, so object() is what tells "not stored" from a stored 0.
        EXPECT_FALSE(defaults.object("LaunchesCount"));
        EXPECT_EQ(defaults.string("Missing"), "");
        EXPECT_TRUE(defaults.dictionary("Missing").empty());

        defaults.setBoolean("UseGeotagging", false);
        EXPECT_FALSE(defaults.boolean("UseGeotagging"));
        defaults.remove("UseGeotagging");
        EXPECT_TRUE(defaults.boolean("UseGeotagging"));  // the registered value shows again
        EXPECT_TRUE(defaults.synchronize());
    }
    UserDefaults again(folder);
    // Nothing is registered with this second store, so a value seen here could only have come from
    // the file.
    EXPECT_FALSE(again.object("UseGeotagging"));
    EXPECT_FALSE(again.object("StartWithEffect"));
}

TEST_F(UserDefaultsTest, StoredValuesSurviveARestart)
{
    {
        UserDefaults defaults(folder);
        defaults.setInteger("LaunchesCount", 2);
        defaults.setBoolean("UseGeotagging", false);
        defaults.setString("Name", "Zivo Zar Ovi");
        defaults.setDictionary("Account", {{"user", "u"}, {"id", 7}});
        EXPECT_TRUE(defaults.synchronize());
        defaults.setInteger("StartWithEffect", 3);  // written when the store goes away
    }
    UserDefaults defaults(folder);
    // Registered after loading, and still the stored false must win over the registered true.
    defaults.registerDefaults({{"UseGeotagging", true}});
    EXPECT_EQ(defaults.integer("LaunchesCount"), 2);
    EXPECT_EQ(defaults.integer("StartWithEffect"), 3);
    EXPECT_FALSE(defaults.boolean("UseGeotagging"));
    EXPECT_EQ(defaults.string("Name"), "Zivo Zar Ovi");
    EXPECT_EQ(defaults.dictionary("Account")["id"], 7);
}

TEST_F(UserDefaultsTest, ReadsValuesOfOtherTypesTheWayCallersExpect)
{
    UserDefaults defaults(folder);
    defaults.setString("Text", "12");
    defaults.setString("Yes", "YES");
    defaults.setInteger("Two", 2);
    defaults.setObject("Half", 0.5);
    EXPECT_EQ(defaults.integer("Text"), 12);
    EXPECT_TRUE(defaults.boolean("Text"));
    EXPECT_TRUE(defaults.boolean("Yes"));
    EXPECT_EQ(defaults.integer("Yes"), 0);
    EXPECT_TRUE(defaults.boolean("Two"));
    EXPECT_EQ(defaults.string("Two"), "2");
    // 0.5 is true as a boolean although it reads as the integer 0, so a boolean cannot be derived
    // from the truncated integer.
    EXPECT_TRUE(defaults.boolean("Half"));
    EXPECT_EQ(defaults.integer("Half"), 0);
    EXPECT_TRUE(defaults.dictionary("Two").empty());
}

TEST_F(UserDefaultsTest, ACrashHalfwayThroughAWriteLeavesThePreviousFile)
{
    {
        UserDefaults defaults(folder);
        defaults.setInteger("StartWithEffect", 4);
        ASSERT_TRUE(defaults.synchronize());
    }
    auto before = AtomicFile::read(folder + "/defaults.json");
    ASSERT_TRUE(before);

    // The block runs in a child process. The padding makes the file longer than 100 bytes, so the
    // write dies partway and the process ends with code 3. Reaching std::exit(0) would mean that
    // no crash happened, and the differing code would fail the test.
    EXPECT_EXIT(
        {
            UserDefaults defaults(folder);
            defaults.setInteger("StartWithEffect", 6);
            defaults.setString("Padding", std::string(4096, 'x'));
            AtomicFile::crashAfterBytesForTesting(100);
            defaults.synchronize();
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "");

    EXPECT_EQ(AtomicFile::read(folder + "/defaults.json"), before);
    // The killed write's temporary goes at the next start; one of a running process stays.
    std::string running = folder + "/defaults.json.tmp-" + std::to_string(::getpid()) + "-999";
    // The name carries this test's own process id, so its owner counts as running; the child's
    // leftover carries the id of a process that has ended.
    write_text(running, "{");
    UserDefaults defaults(folder);
    EXPECT_EQ(defaults.integer("StartWithEffect"), 4);
    EXPECT_FALSE(defaults.object("Padding"));
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory entries come in no particular order, so they are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"defaults.json", std::filesystem::path(running).filename().string()}));
}

TEST_F(UserDefaultsTest, ARefusedFileIsKeptBesideTheNewOne)
{
    namespace fs = std::filesystem;
    // Returns a function that writes the given contents to a path. The contents are captured by
    // copy because that function is called long after this one has returned.
    auto text = [this](std::string contents) {
        return [this, contents](const std::string& path) { write_text(path, contents); };
    };
    const std::string deep = "{\"A\": " + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    // make puts something unusable at the path of the settings file; kept is the type of file that
    // must afterwards be found under the ".unreadable" name.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        fs::file_type kept;
    };
    const Case cases[] = {
        {"truncated", text(R"({"StartWithEffect": 4, "Name": "Zi)"), fs::file_type::regular},
        {"not an object", text("[4]"), fs::file_type::regular},
        {"nested 100,000 deep", text(deep), fs::file_type::regular},
        {"larger than the cap", text(R"({"Name": ")" + std::string(UserDefaults::maxFileBytes, 'x') + "\"}"),
            fs::file_type::regular},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, fs::file_type::fifo},
        {"a link to /dev/zero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); },
            fs::file_type::symlink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The position in the table names the subfolder, so cases do not see each other's files.
        std::string sub = folder + "/" + std::to_string(&c - cases);
        fs::create_directories(sub);
        std::string path = sub + "/defaults.json";
        c.make(path);
        // This also runs for the FIFO and for the endless device, so read() has to return for both
        // instead of waiting or reading on.
        auto before = AtomicFile::read(path);
        {
            // Capturing starts before the store exists, so a refusal logged while it opens is
            // caught too.
            SystemLog::Capture log;
            UserDefaults defaults(sub);
            EXPECT_FALSE(defaults.object("StartWithEffect"));
            EXPECT_TRUE(log.contains("refusing " + path));
            defaults.setInteger("LaunchesCount", 1);
            EXPECT_TRUE(defaults.synchronize());
        }
        // symlink_status looks at the link itself; status would follow it and report the device.
        EXPECT_EQ(fs::symlink_status(path + ".unreadable").type(), c.kept);
        // Contents are compared for regular files alone; a FIFO or a link to a device has none
        // worth comparing.
        if (c.kept == fs::file_type::regular) {
            EXPECT_EQ(AtomicFile::read(path + ".unreadable"), before);
        }
        EXPECT_EQ(UserDefaults(sub).integer("LaunchesCount"), 1);
    }
}

// Started while no file descriptor was free, the store reads the file again before it writes.
TEST_F(UserDefaultsTest, AFileThatCannotBeReadIsNotWrittenOverUntilItCanBe)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime needs free descriptors of its own (it probes memory through a pipe)";
#endif
    write_text(folder + "/defaults.json", R"({"StartWithEffect": 4})");
    // Runs in a child process, because lowering the hard limit may not be reversible and would
    // affect the tests that follow.
    auto startWithoutDescriptors = [this] {
        rlimit few{64, 64};
        ::setrlimit(RLIMIT_NOFILE, &few);
        std::vector<int> used;
        // Opens files until the limit refuses one, so the store finds no descriptor left for
        // reading its own file.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
            used.push_back(fd);
        SystemLog::Capture log;
        UserDefaults defaults(folder);
        defaults.setInteger("LaunchesCount", 2);
        // The first attempt has to fail and say so. Writing now would replace the unread settings
        // with LaunchesCount alone.
        bool ok = !defaults.synchronize() && log.contains("not writing");
        for (int fd : used)
            ::close(fd);
        // With the descriptors free again, the store first reads the file and then writes both the
        // old value and the new one.
        return ok && defaults.synchronize() && defaults.integer("StartWithEffect") == 4;
    };
    EXPECT_EXIT(std::exit(startWithoutDescriptors() ? 0 : 1), ::testing::ExitedWithCode(0), "");
    // A fresh store in the parent process checks the file that the child left behind.
    UserDefaults defaults(folder);
    EXPECT_EQ(defaults.integer("StartWithEffect"), 4);
    EXPECT_EQ(defaults.integer("LaunchesCount"), 2);
}

TEST_F(UserDefaultsTest, AFailedWriteReportsIt)
{
    // Folders cannot be created under /proc, not even by root, so the write fails whoever runs the
    // test.
    UserDefaults unwritable("/proc/lumarex-no-such-folder");
    unwritable.setInteger("A", 1);
    EXPECT_FALSE(unwritable.synchronize());
}

TEST_F(UserDefaultsTest, TextThatIsNotUtf8IsRefused)
{
    SystemLog::Capture log;
    {
        UserDefaults defaults(folder);
        EXPECT_TRUE(defaults.setString("Name", "Zivo"));
        // Three kinds of bad text follow: a byte that never occurs in UTF-8, a lead byte without
        // its continuation (in a key), and a three-byte sequence cut after two (inside a
        // dictionary). A refused value leaves the earlier one in place.
        EXPECT_FALSE(defaults.setString("Name", "Zi\xffvo"));
        EXPECT_FALSE(defaults.setString("\xc3(", "x"));
        EXPECT_FALSE(defaults.setDictionary("Account", {{"user", "\xe2\x82"}}));
        EXPECT_EQ(defaults.string("Name"), "Zivo");
        EXPECT_FALSE(defaults.object("Account"));
        EXPECT_TRUE(log.contains("not UTF-8"));
    }
    EXPECT_EQ(UserDefaults(folder).string("Name"), "Zivo");
}

TEST_F(UserDefaultsTest, NumbersBeyondTheIntegerRangeReadAsItsNearestEnd)
{
    constexpr int64_t most = std::numeric_limits<int64_t>::max(), least = std::numeric_limits<int64_t>::min();
    // The double 9223372036854775808.0 is 2^63, one more than the largest int64_t, and converting
    // it directly would be undefined behaviour. 9223372036854774784 is the largest double below it
    // and must come through exactly. Fractions are cut towards zero, so -2.75 gives -2.
    const std::pair<Json, int64_t> cases[] = {
        {1e300, most},
        {-1e300, least},
        {9223372036854775808.0, most},
        {-9223372036854775808.0, least},
        {9223372036854774784.0, 9223372036854774784},
        {-2.75, -2},
        {uint64_t{18446744073709551615u}, most},
    };
    UserDefaults defaults(folder);
    for (auto& [value, expected] : cases) {
        defaults.setObject("Number", value);
        EXPECT_EQ(defaults.integer("Number"), expected) << value.dump();
    }
}

TEST(UserDefaults, StandardStoreFollowsTheFolderOverride)
{
    std::string folder = make_temp_folder();
    // Must precede the first use of standard() here, so that the test writes to its own folder and
    // not to the user's settings.
    UserDefaults::setStandardFolder(folder);
    UserDefaults::standard().setInteger("LaunchesCount", 1);
    EXPECT_TRUE(UserDefaults::standard().synchronize());
    EXPECT_EQ(UserDefaults::standard().filePath(), folder + "/defaults.json");
    EXPECT_TRUE(std::filesystem::exists(folder + "/defaults.json"));
    UserDefaults::setStandardFolder(folder);  // a restart
    EXPECT_EQ(UserDefaults::standard().integer("LaunchesCount"), 1);
    remove_temp_folder(folder);
}

using AtomicFileTest = TempFolder;

TEST_F(AtomicFileTest, ReplacesWholeFilesAndLeavesNoTemporaryBehind)
{
    std::string path = folder + "/file.bin";
    EXPECT_FALSE(AtomicFile::read(path));
    ASSERT_TRUE(AtomicFile::write(path, "first"));
    // The explicit length keeps the zero byte inside the string; a write that treated the data as
    // a C string would stop after "sec".
    ASSERT_TRUE(AtomicFile::write(path, std::string("sec\0nd", 6)));
    EXPECT_EQ(AtomicFile::read(path), std::string("sec\0nd", 6));
    // A missing parent folder is reported as a failure and not created.
    EXPECT_FALSE(AtomicFile::write(folder + "/missing/file.bin", "x"));
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    // One file is left after two good writes and a failed one, so no temporary remained.
    EXPECT_EQ(files, 1);
}

using BundleTest = TempFolder;

TEST_F(BundleTest, FindsResourcesAndLooksUpStrings)
{
    std::filesystem::create_directories(folder + "/presets");
    std::filesystem::create_directories(folder + "/images");
    write_text(folder + "/presets/Enhanced.xmp", "<x/>");
    write_text(folder + "/images/crop_square.png", "png");
    write_text(folder + "/strings.json", R"({"Saving photo to disk...": "Saving your photo...", "OK_BUTTON": "OK"})");

    Bundle bundle(folder);
    EXPECT_EQ(bundle.pathForResource("Enhanced", "xmp"), folder + "/presets/Enhanced.xmp");
    EXPECT_FALSE(bundle.pathForResource("Enhanced", "png"));
    EXPECT_EQ(bundle.pathForImage("crop_square"), folder + "/images/crop_square.png");
    // An image may be named with or without its extension.
    EXPECT_EQ(bundle.pathForImage("crop_square.png"), folder + "/images/crop_square.png");
    EXPECT_FALSE(bundle.pathForImage("missing"));

    EXPECT_EQ(bundle.localizedString("Saving photo to disk..."), "Saving your photo...");
    EXPECT_EQ(bundle.localizedString("OK_BUTTON"), "OK");
    // A key without a translation comes back as its own text, unless the caller supplies a
    // fallback.
    EXPECT_EQ(bundle.localizedString("Start with Effect"), "Start with Effect");
    EXPECT_EQ(bundle.localizedString("Start with Effect", "Fallback"), "Fallback");

    // With an empty folder name, lookups still work and simply find nothing.
    Bundle empty("");
    EXPECT_EQ(empty.localizedString("Settings"), "Settings");
    EXPECT_FALSE(empty.pathForResource("Enhanced", "xmp"));
}

TEST_F(BundleTest, LocatesTheFolderFromTheEnvironment)
{
    ScopedEnvironment resources("LUMAREX_RESOURCES", folder);
    EXPECT_EQ(Bundle::locateResourceFolder(), folder);
}

// Inside the checkout the walk up from the test program finds it; from a build folder elsewhere
// only the source tree's place, given by the build, can.
TEST_F(BundleTest, FindsTheCheckoutsResourcesWhereverTheBuildFolderIs)
{
    // An empty value must count as not set; it also hides any setting from the environment the
    // tests are run in.
    ScopedEnvironment resources("LUMAREX_RESOURCES", "");
    std::error_code error;
    // Compares the folders themselves, since the same one may be reached through differently
    // spelled paths. With the error argument, a missing folder gives false instead of an
    // exception.
    EXPECT_TRUE(std::filesystem::equivalent(Bundle::locateResourceFolder(),
        std::string(LUMAREX_SOURCE_DIR) + "/resources", error))
        << Bundle::locateResourceFolder();
}

using FoldersTest = TempFolder;

TEST_F(FoldersTest, FollowTheXdgVariables)
{
    ScopedEnvironment config("XDG_CONFIG_HOME", folder + "/config");
    // The trailing slash is deliberate: the prefix checked below has a single slash after "tmp".
    ScopedEnvironment temporary_folder("TMPDIR", folder + "/tmp/");
    {
        ScopedEnvironment data("XDG_DATA_HOME", folder + "/data");
        EXPECT_EQ(Folders::documents(), folder + "/data/lumarex/Documents");
        EXPECT_EQ(Folders::documentation(), folder + "/data/lumarex/Documentation");
        EXPECT_EQ(Folders::config(), folder + "/config/lumarex");
        std::string temporary = Folders::temporary();
        EXPECT_EQ(temporary.back(), '/');
        EXPECT_EQ(temporary.rfind(folder + "/tmp/lumarex-", 0), 0u);
        // Asking for a folder also creates it, so callers can write there straight away.
        EXPECT_TRUE(std::filesystem::is_directory(Folders::documents()));
        EXPECT_TRUE(std::filesystem::is_directory(temporary));
    }
    ScopedEnvironment home("HOME", folder + "/home");
    // The XDG rules require absolute paths. A relative one is ignored, and the default below HOME
    // is used.
    ScopedEnvironment relative("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(Folders::data(), folder + "/home/.local/share/lumarex");
}

TEST(Time, SecondsSince1970)
{
    double now = secondsSince1970();
    double reference = static_cast<double>(std::time(nullptr));
    // time() counts whole seconds, so the two can differ by almost a second even when read
    // together; the tolerance covers that and a short delay.
    EXPECT_NEAR(now, reference, 2.0);
}

TEST(SystemLog, CapturesLinesFromAnyThread)
{
    SystemLog::Capture capture;
    SystemLog::printf("Saving image to album failed: %s", "disk full");
    // Joining before the lines are read makes sure the second one has arrived and fixes their
    // order.
    std::thread([] { SystemLog::write("Image saved correctly!"); }).join();
    EXPECT_EQ(capture.lines(),
        (std::vector<std::string>{"Saving image to album failed: disk full", "Image saved correctly!"}));
    EXPECT_TRUE(capture.contains("disk full"));
}

TEST(Json, ParsesOrRefuses)
{
    auto value = parseJson(R"({"data": [{"id": "1", "name": "Album"}]})");
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["data"][0]["name"], "Album");
    EXPECT_FALSE(parseJson("{\"a\": "));
    EXPECT_FALSE(parseJson(""));
}

TEST(Json, RefusesTextNestedDeeperThanTheLimit)
{
    // A depth of 3 gives "[[[]]]".
    auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parseJson(nested(maxJsonDepth)));
    EXPECT_FALSE(parseJson(nested(maxJsonDepth + 1)));
    // Brackets within strings do not count, and an escaped quote does not end a string. What
    // remains is object, array, object: three levels.
    EXPECT_EQ(jsonNestingDepth(R"({"a": ["[[[", {"b": "\"{"}], "c": 1})"), 3u);
    // The second argument replaces the default limit. The text is one array deep, so it passes a
    // limit of 2 despite the brackets in its string.
    EXPECT_TRUE(parseJson(R"(["[[[[[[[[[["])", 2));
}
