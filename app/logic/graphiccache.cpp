#include "app/logic/graphiccache.h"

#include "core/runtime/error.h"
#include "core/runtime/native.h"
#include "wrap/hotlink.h"

namespace {

// Hotlink types that lead to a graphic: ESC G and ESC A.
constexpr int kGraphicLinkType = 2;
constexpr int kObjectLinkType = 7;
// The code a save answers when the finished file cannot take the target's place.
constexpr int kSaveCannotCreate = 312;

const char kEmptyKey[] = "0";

void RemoveFile(const std::string& path) {
    NativeFileHandle slot = NativeFileHandleCreate(path.c_str());
    NativeDeleteFile(slot);
    NativeFileHandleDestroy(slot);
}

void ReleaseGraphic(mmHandle handle, GraphicDataObject_t* graphic) {
    if (graphic)
        graphic->Destroy(graphic);
    if (handle) {
        mmUnlock(handle);
        mmFree(handle);
    }
}

}  // namespace

uiGraphicCache::uiGraphicCache(core_Database* database, ErrorModeFn errorMode)
    : database_(database), error_mode_(errorMode) {}

uiGraphicCache::~uiGraphicCache() {
    ReleaseGraphic(handle_, graphic_);
    for (const Retired& old : retired_)
        ReleaseGraphic(old.handle, old.graphic);
}

std::unique_ptr<core_Hotlink> uiGraphicCache::MakeHotlink(const std::string& text) const {
    auto hotlink = std::make_unique<core_Hotlink>();
    hotlink->SetFromDatabase(database_);
    hotlink->SetHotlinkText(prString(text.data(), static_cast<int>(text.size())));
    return hotlink;
}

mmHandle uiGraphicCache::GraphicOfFollowed(core_Hotlink& hotlink) {
    // The record's data is read through its current field's pipe, which is
    // the target's extractor pipe standing on the graphic.
    hotlink.Synchronize();
    ClearError();
    mmHandle handle = PipeGraphicDataCreate(hotlink.GetCurrent().GetCoreObject());
    ClearError();
    return handle;
}

GraphicDataObject_t* uiGraphicCache::GetGraphic(const std::string& text) {
    if (text == key_)
        return graphic_;
    std::unique_ptr<core_Hotlink> hotlink = MakeHotlink(text);
    const int type = hotlink->GetHotlinkType();
    if (type != kGraphicLinkType && type != kObjectLinkType)
        return nullptr;
    if (!hotlink->Follow()) {
        ClearError();
        return nullptr;
    }
    mmHandle handle = GraphicOfFollowed(*hotlink);
    if (!handle)
        return nullptr;
    // The previous entry belongs to its users until they drop it by its
    // text; it waits aside with its hotlink until then (or until the cache
    // goes).
    if (handle_)
        retired_.push_back({key_, handle_, graphic_, std::move(hotlink_)});
    hotlink_ = std::move(hotlink);
    key_ = text;
    handle_ = handle;
    graphic_ = static_cast<GraphicDataObject_t*>(mmLock(handle));
    return graphic_;
}

void uiGraphicCache::Drop(const std::string& text) {
    if (text != key_) {
        for (auto it = retired_.begin(); it != retired_.end(); ++it) {
            if (it->key == text) {
                ReleaseGraphic(it->handle, it->graphic);
                retired_.erase(it);
                return;
            }
        }
        return;
    }
    ReleaseGraphic(handle_, graphic_);
    key_ = kEmptyKey;
    handle_ = nullptr;
    graphic_ = nullptr;
}

int uiGraphicCache::Save(const std::string& text, const char* fileName) {
    if (text != key_ || !graphic_ || !fileName || !*fileName)
        return 1;
    const std::string target(fileName);
    const std::string temporary = target + ".$$$";
    graphic_->Activate(graphic_);
    const unsigned mode = error_mode_ ? error_mode_(0) : 0;
    ClearError();
    graphic_->SaveAs(graphic_, temporary.c_str());
    int code = static_cast<int>(LastErrorCode());
    graphic_->DeActivate(graphic_);
    if (code == 0 && !NativeRenameFile(temporary.c_str(), target.c_str()))
        code = kSaveCannotCreate;
    if (error_mode_)
        error_mode_(mode);
    if (code != 0)
        RemoveFile(temporary);
    ClearError();
    return code;
}
