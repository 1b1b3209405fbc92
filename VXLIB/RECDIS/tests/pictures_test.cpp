// Pictures made while the records display generates its text: a graphic
// reference with embedded graphics on asks CreateGraphic, which follows the
// reference's hotlink into the database and decodes the graphic's header
// there, in the middle of a record. The picture goes into the text before
// the reference, and the record's later fields and the later records still
// read as they should (the follow moved the database's record reader).
#include <memory>
#include <string>
#include <vector>

#include "VXLIB/RECDIS/RDRECDIS.h"
#include "core/dbfiles/graphicdata.h"
#include "core/runtime/error.h"
#include "wrap/hotlink.h"
#include "wrap/search.h"
#include "wrap/tests/wrap_db_support.h"

namespace pictures_test {

// A picture of the decoded graphic's size (in pixels, as on a device of the
// image's own resolution).
class SizedPicture : public tdGraphic {
  public:
    SizedPicture(int w, int h) : size_(w, h) {}
    prDimension GetSize(tdDevice&) override { return size_; }
    void Draw(tdDevice&, const prRectangle&) override {}

  private:
    prDimension size_;
};

class PictureDisplay : public rdRecordsDisplay {
  public:
    PictureDisplay(tdDevice& device, core_Database* db)
        : rdRecordsDisplay(device, tdFont()), db_(db) {}
    // Follows the reference as the program does and measures the graphic
    // it leads to; null when it leads to none.
    tdGraphic* CreateGraphic(unsigned kind, const char* data, unsigned length) override {
        core_Hotlink hotlink;
        hotlink.SetFromDatabase(db_);
        hotlink.SetHotlinkText(prString(data, static_cast<int>(length)));
        if (!hotlink.Follow()) {
            ClearError();
            ++refused;
            return nullptr;
        }
        hotlink.Synchronize();
        ClearError();
        mmHandle handle = PipeGraphicDataCreate(hotlink.GetCurrent().GetCoreObject());
        ClearError();
        core_Record::ClearContext(hotlink.GetDatabase());
        if (!handle) {
            ++refused;
            return nullptr;
        }
        auto* g = static_cast<GraphicDataObject_t*>(mmLock(handle));
        g->Activate(g);
        GraphicImageInfo_t info{};
        if (mmHandle infoHandle = g->ImageInfo(g)) {
            info = *static_cast<const GraphicImageInfo_t*>(mmLock(infoHandle));
            mmUnlock(infoHandle);
        }
        g->DeActivate(g);
        g->Destroy(g);
        mmUnlock(handle);
        mmFree(handle);
        sizes.emplace_back(info.width, info.height);
        return new SizedPicture(static_cast<int>(info.width), static_cast<int>(info.height));
    }
    void Error(unsigned code) override { errors.push_back(code); }

    std::vector<std::pair<u32, u32>> sizes;
    int refused = 0;
    std::vector<unsigned> errors;

  private:
    core_Database* db_;
};

class PicturesTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        volbuild::DatabaseSpec spec = volbuild::MiniSpec();
        spec.code = "PICT";
        volbuild::TiffImageSpec grey;
        grey.width = 24;
        grey.height = 10;
        grey.samples.assign(24 * 10, 0x80);
        spec.graphics.push_back({volbuild::TiffImage(grey), 1});
        spec.records = {
            {{{"TI", "{G0:chart} first title"}, {"AB", "text after the chart"}}, {}},
            {{{"TI", "{G7:missing} second title"}, {"AB", "text after nothing"}}, {}},
            {{{"TI", "third title"}, {"AB", "plain record"}}, {}},
        };
        BuildSpec(spec, "PICT1");
        StartList();
        db_ = list_->CreateDB("PICT");
        ASSERT_NE(db_, nullptr);
        options_.SetRecordNumbers(1);
        options_.SetString(2, "%s:\t");
        options_.SetString(3, "Record %d of %d in %s");
        options_.SetEmbeddedGraphics(1);
    }
    void TearDown() override {
        display_.reset();
        set_.reset();
        delete db_;
        WrapDbTest::TearDown();
    }
    // The text of the records of "title", all of it generated.
    std::string ShowAll() {
        set_ = std::make_unique<ceRecordSet>(new core_Search(db_, prString("title"), prString()),
                                             nullptr, 1);
        display_ = std::make_unique<PictureDisplay>(device_, db_);
        display_->ShowRecords(set_.get(), &options_);
        display_->LoadText();
        for (int i = 0; i < 50 && display_->MoreTextAtEnd(); ++i)
            display_->GetTextAtEnd();
        const tdTextBuffer& b = display_->GetBuffer();
        return b.GetText(0, b.GetLength());
    }
    // The graphic runs of the buffer.
    unsigned Pictures() {
        unsigned n = 0;
        const tdTextBuffer& b = display_->GetBuffer();
        for (tdParagraphRef p = b.FirstPara(); p; p = b.NextPara(p))
            for (const tdRun& r : b.ParaRuns(p))
                n += r.kind == cTD_RUN_GRAPHIC && r.graphic != nullptr;
        return n;
    }

    core_Database* db_ = nullptr;
    rdOptions options_;
    tdMemoryDevice device_{600, 4000};
    std::unique_ptr<ceRecordSet> set_;
    std::unique_ptr<PictureDisplay> display_;
};

TEST_F(PicturesTest, APictureFollowedMidRecordLeavesTheRestOfTheTextWhole) {
    const std::string text = ShowAll();
    ASSERT_EQ(display_->sizes.size(), 1u);
    EXPECT_EQ(display_->sizes[0], std::make_pair(24u, 10u));
    EXPECT_EQ(display_->refused, 1) << "graphic 7 is not in the database";
    EXPECT_EQ(Pictures(), 1u);
    for (const char* part : {"chart first title", "text after the chart", "missing second title",
                             "text after nothing", "third title", "plain record"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_LT(text.find("text after the chart"), text.find("second title"));
    EXPECT_TRUE(display_->errors.empty());
    EXPECT_EQ(LastErrorCode(), 0u);
}

// With embedded graphics off nothing is followed: the references stay text.
TEST_F(PicturesTest, WithEmbeddedGraphicsOffNothingIsFollowed) {
    options_.SetEmbeddedGraphics(0);
    const std::string text = ShowAll();
    EXPECT_TRUE(display_->sizes.empty());
    EXPECT_EQ(display_->refused, 0);
    EXPECT_EQ(Pictures(), 0u);
    EXPECT_NE(text.find("text after the chart"), std::string::npos) << text;
}

}  // namespace pictures_test
