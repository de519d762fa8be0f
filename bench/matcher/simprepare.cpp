/*
 * Turns simulator template bytes into the station matcher's prepared finger through the station's
 * own template reader, handing it the module library's conversion; any status but Read ends the
 * program.
 */
#include "bench/matcher/simprepare.h"

#include "match/storedtemplate.h"
#include "sim/vexilmodsim.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool convert(int dataFormat, const QByteArray &in, QByteArray *out)
{
    out->resize(VXM_TEMPLATE_SIZE);
    int32_t length = VXM_TEMPLATE_SIZE;
    if (!VXMConvertTemplate(reinterpret_cast<const uint8_t *>(in.constData()), int32_t(in.size()), uint8_t(dataFormat),
                            reinterpret_cast<uint8_t *>(out->data()), &length))
        return false;
    // Shrinks the buffer to the converted length the library reported.
    out->resize(length);
    return true;
}

}  // namespace

match::PreparedFinger prepare(int format, const Template &t)
{
    // fromRawData wraps t's bytes without copying them, so t must outlive this read.
    const auto bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(t.data()), int(t.size()));
    match::ReadTemplate read = match::readTemplate(format, bytes, convert);
    if (read.status != match::ReadStatus::Read) {
        std::fprintf(stderr, "template of format %d not read: %d\n", format, int(read.status));
        std::exit(1);
    }
    return std::move(read.finger);
}
