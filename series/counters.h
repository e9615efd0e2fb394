// Series that do not depend on prices: bar numbers, a constant marker, one
// marked bar, the version number, the host's series type, the security code.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

int32_t BarNumbers(const CalcRecord& r);          // HM
int32_t ConstantMarker(const CalcRecord& r);      // HIA, HHIA
int32_t MarkedBar(const CalcRecord& r);           // HII
int32_t VersionNumber(const CalcRecord& r);       // HVER
int32_t HostSeriesType(const CalcRecord& r);      // HTYPE
int32_t SecurityCodeSeries(const CalcRecord& r);  // HZQDM

}  // namespace velt
