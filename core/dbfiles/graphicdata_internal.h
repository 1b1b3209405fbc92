// What the graphic data object's files share: the private state, the
// strips, and the report.
#pragma once

#include "core/dbfiles/graphicdata.h"
#include "core/dbfiles/tiff.h"

namespace graphicdata {

struct Private {
    i32 sourceKind;
    PipeObject_t* pipe;  // pipe sources
    mmHandle file;       // VXFILE_T handle of file sources
    u16 verticalScale;
    u16 horizontalScale;
    i32 left, top, right, bottom;
    mmHandle imageInfo;
    mmHandle tiffHandle;
    TiffInfo_t* tiff;
    u32 fileOpen;  // the object opened the file
};

inline Private* PrivateOf(GraphicDataObject_t* g) {
    return static_cast<Private*>(g->priv ? g->priv : g->privateHandle);
}

// Holds the source readable for one operation: a pipe is activated (and
// deactivated again at the end); a file object the object does not hold
// open (an object of another kind) is opened for the operation.
class SourceUse {
  public:
    explicit SourceUse(Private* p);
    ~SourceUse();
    SourceUse(const SourceUse&) = delete;
    SourceUse& operator=(const SourceUse&) = delete;
    const TiffSource_t* Source() const { return &source_; }

  private:
    Private* p_;
    TiffSource_t source_;
    bool opened_ = false;
};

// Strip geometry.
u32 StripRowsPerStrip(const TiffInfo_t* t);  // rows per strip as decoded (one strip: the image)
u32 StripCountOf(const TiffInfo_t* t);
u32 RowsInStrip(const TiffInfo_t* t, u32 strip);
u32 StripOffset(const TiffInfo_t* t, u32 strip);
u32 StripLength(const TiffInfo_t* t, u32 strip);
bool StripInside(const TiffInfo_t* t, u32 strip, const TiffSource_t* source);

// The decoders (graphicdata_decode.cpp, graphicdata_g4.cpp): DecodeRows of
// each compression.
int DecodeUncompressed(GraphicDataObject_t* g, u32 batchRows, void* user, GraphicRowFn fn);
int DecodeLzw(GraphicDataObject_t* g, u32 batchRows, void* user, GraphicRowFn fn);
int DecodeGroup4(GraphicDataObject_t* g, u32 batchRows, void* user, GraphicRowFn fn);

// The strip buffer of a decoding (in the TiffInfo_t, freed with the object
// or by the next decoding): one strip larger than 16000 bytes gets two
// chunks of at most 16000 (halved while the memory is not there), several
// strips the largest of them inside the source. false with error 4 or 313.
bool MakeStripBuffer(TiffInfo_t* t, const TiffSource_t* source, u32 firstStrip, u32* capacity);

// One decoding at a time: Begin answers false (error 313 set) while another
// runs.
bool BeginDecoding();
void EndDecoding();

// The report (graphicdata_report.cpp).
bool ReportOn();
void ReportHeader(const TiffInfo_t* t, u32 fileSize, bool notTiff);
void ReportStripError(u32 strip, u32 result);
void ReportResetForTests();

}  // namespace graphicdata
