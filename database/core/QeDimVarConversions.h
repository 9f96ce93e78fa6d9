#pragma once
// The single settings of release 14 and older drawings and the pairs that
// replaced them: DIMUNIT (270) by DIMLUNIT (277) and DIMFRAC (276), DIMFIT
// (287) by DIMATFIT (289) and DIMTMOVE (279). Out-of-range inputs (compared
// unsigned) give the defaults of the tables.

#include <cstdint>

std::int16_t dimlunitFromDimunit(std::int16_t dimunit);
std::int16_t dimfracFromDimunit(std::int16_t dimunit);
std::int16_t dimunitFromDimlunit(std::int16_t dimlunit, std::int16_t dimfrac);
std::int16_t dimatfitFromDimfit(std::int16_t dimfit);
std::int16_t dimtmoveFromDimfit(std::int16_t dimfit);
std::int16_t dimfitFromDimatfit(std::int16_t dimatfit, std::int16_t dimtmove);
