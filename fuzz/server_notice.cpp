// The display of NEB servers' notices (target server_notice): the bytes, cut
// at NULs, as what up to three servers answer (each one's name, then its
// notice text; a server with an empty text has none). The notices are read
// as the notice dialogs read them, laid out under their headings on a
// memory device and drawn, then paged down.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "outside/neb/qdmotd.h"

namespace {

constexpr unsigned kServers = 3;
constexpr unsigned kPagesDown = 8;  // laid out and drawn page by page below the first

// Answers each server's name and notice from the fuzzer's pieces.
class FuzzedNotices : public qdMOTDDisplay {
  public:
    FuzzedNotices(tdDevice& device, std::vector<std::string> pieces)
        : qdMOTDDisplay(device, tdFont()), pieces_(std::move(pieces)) {}

    core_Pipe* OpenNotice(unsigned server, qdMOTDHeader& header) override {
        header.name = Piece(2 * server);
        const std::string text = Piece(2 * server + 1);
        if (text.empty())
            return nullptr;
        pipe_ =
            std::make_unique<core_StringPipe>(prString(text.data(), static_cast<int>(text.size())));
        return pipe_.get();
    }
    void CloseNotice() override { pipe_.reset(); }

  private:
    std::string Piece(unsigned i) const { return i < pieces_.size() ? pieces_[i] : ""; }

    std::vector<std::string> pieces_;
    std::unique_ptr<core_StringPipe> pipe_;
};

std::vector<std::string> CutAtNuls(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size && pieces.size() <= 2 * kServers; ++i) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string target = kvfuzz::TargetName();
    if (target != "server_notice")
        std::abort();
    kvfuzz::Trapped([&] {
        tdMemoryDevice device(600, 16 * 12);
        FuzzedNotices display(device, CutAtNuls(data, size));
        qdMOTDOptions options;
        options.SetString(0, "Notice from %s:");
        if (display.SetConnection(0, kServers - 1, options) > 0) {
            display.LoadText();
            display.Redraw(nullptr);
            for (unsigned page = 0; page < kPagesDown; ++page)
                display.PageDown();
        }
    });
    return 0;
}
