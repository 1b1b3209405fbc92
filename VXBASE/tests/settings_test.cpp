// The memory settings loader (section MM of the settings file) and the
// message box object.
#include <cstring>

#include "VXBASE/tests/dlgtest.h"

using vxtest::AppTest;
using vxtest::BoxWatcher;
using vxtest::RecWindow;
using vxtest::TempFile;

namespace {

class Settings : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        ConfigPtrCreate(&config);
        ConfigActivate(&config);
    }
    void TearDown() override {
        ConfigDeActivate(&config);
        ConfigDestroy(&config);
        AppTest::TearDown();
    }
    // Loads the section from a settings file holding these lines; answers the
    // warnings shown.
    std::vector<std::string> Load(const std::string& lines) {
        TempFile ini("vxbase_mm_test.ini", "[MM]\r\n" + lines);
        BoxWatcher boxes;
        vxMMTagFileLoad(&config, ini.path.c_str(), app->ResHandle(), IDS_VX_MM_WARNING);
        ini_path = ini.path;
        return boxes.boxes;
    }
    long Stored(const char* tag) { return ConfigGetNumericValue(&config, tag, -1); }
    ConfigObject_t config{};
    std::string ini_path;
};

TEST_F(Settings, RowsOfTheSection) {
    struct Case {
        const char* line;
        const char* tag;
        long stored;
        bool warned;
    } cases[] = {
        {"VM_DESIRED=-1", "MM.VM_DESIRED", 20480000, true},     // a sign is not a digit
        {"FAR_LEAVE=1000000", "MM.FAR_LEAVE", 1024000, true},   // below its minimum
        {"", "MM.FAR_LEAVE", 1000000, false},                   // absent: the default as it is
        {"PAGE_AVERAGE=4096", "MM.PAGE_AVERAGE", 2048, false},  // accepted, then derived
        {"VM_DESIRED=1048576000", "MM.VM_DESIRED", 104857600, true},  // ten digits: out of range
        {"VM_DESIRED=104857600", "MM.VM_DESIRED", 104857600, false},  // the maximum itself
        {"NEAR_LEAVE=2000", "MM.NEAR_LEAVE", 2000, false},
        {"DEBUG_LEVEL=12a", "MM.DEBUG_LEVEL", 0, true},
        {"STASH_PAGES=60", "MM.STASH_PAGES", 50, true},
        {"", "MM.STASH_BYTES", -1, false},  // no default: nothing stored
    };
    for (const Case& c : cases) {
        ConfigDestroy(&config);
        ConfigPtrCreate(&config);
        ConfigActivate(&config);
        std::vector<std::string> boxes = Load(std::string(c.line) + "\r\n");
        EXPECT_EQ(c.stored, Stored(c.tag)) << c.line;
        EXPECT_EQ(c.warned ? 1u : 0u, boxes.size()) << c.line;
    }
}

TEST_F(Settings, TheWarningNamesKeySectionValueAndRange) {
    std::vector<std::string> boxes = Load("VM_DESIRED=-1\r\n");
    ASSERT_EQ(1u, boxes.size());
    const std::string& box = boxes[0];
    EXPECT_EQ(0u, box.find(ini_path + "|")) << "titled with the settings file";
    // Message 5428 is shared with the program's settings, which name the
    // section first: its text reads either way ("key, section" here).
    for (const char* part : {"VM_DESIRED, MM", "\"-1\"", "2048000", "104857600"})
        EXPECT_NE(std::string::npos, box.find(part)) << part << " in " << box;
}

TEST_F(Settings, SpillDeviceAndAMissingFile) {
    Load("SPILL_DEVICE=D:\r\n");
    EXPECT_EQ(1u, ConfigGetItemLength(&config, "MM.SPILL_DEVICE"));
    char device[4] = "";
    ConfigGetItem(&config, "MM.SPILL_DEVICE", device, 1);
    EXPECT_EQ('D', device[0]);

    ConfigDestroy(&config);
    ConfigPtrCreate(&config);
    ConfigActivate(&config);
    {
        BoxWatcher boxes;
        vxMMTagFileLoad(&config, "Z:\\no\\such\\LORVANEX.INI", app->ResHandle(), IDS_VX_MM_WARNING);
        EXPECT_TRUE(boxes.boxes.empty());
    }
    EXPECT_EQ(20480000, Stored("MM.VM_DESIRED"));
    EXPECT_EQ(2048, Stored("MM.PAGE_AVERAGE"));
    EXPECT_EQ(-1, Stored("MM.STASH_PAGES"));
    EXPECT_EQ(1u, ConfigGetItemLength(&config, "MM.SPILL_DEVICE")) << "one zero byte";
}

TEST_F(Settings, MessageBoxKeepsTheReply) {
    RecWindow* frame = new RecWindow(app);
    ASSERT_TRUE(frame->Create());
    for (vxWindow* owner : {static_cast<vxWindow*>(nullptr), static_cast<vxWindow*>(frame)}) {
        auto* box = new vxMessageBox(owner, "Caption", "The text", MB_OKCANCEL);
        EXPECT_EQ(0, box->GetReply());
        BoxWatcher boxes(IDCANCEL);
        EXPECT_EQ(1, box->Create());
        EXPECT_EQ(IDCANCEL, box->GetReply());
        ASSERT_EQ(1u, boxes.boxes.size());
        EXPECT_EQ("Caption|The text", boxes.boxes[0]);
        EXPECT_EQ(owner ? owner->Handle() : nullptr, boxes.owners[0]);
        delete box;
    }
    delete frame;
}

}  // namespace
