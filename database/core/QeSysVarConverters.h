#pragma once
// The conversions of system-variable entries between the form a variable is
// stored in and the form shown to users.

#include <cstdint>

#include "database/core/QeDbSysVarChecks.h"

// The conversions as system-variable entries hold them: (database, value,
// direction). Record and dictionary names need the database (eQeNoDatabase
// without).
void qedbConvertBool(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
void qedbConvertInt8(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
void qedbConvertCodePage(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
void qedbConvertColor(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
void qedbConvertLayerName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
void qedbConvertLinetypeName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
void qedbConvertTextStyleName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
void qedbConvertDimStyleName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
// "." is the null id.
void qedbConvertUcsName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
void qedbConvertBlockName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
void qedbConvertMlineStyleName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
// "Standard" when the id names no entry.
void qedbConvertTableStyleName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
void qedbConvertMleaderStyleName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
// "Metric50" (MEASUREMENT 1) or "Imperial24" when the id names no entry.
void qedbConvertDetailViewStyleName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
void qedbConvertSectionViewStyleName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
// The dictionary is made when missing; an unknown name raises eQeInvalidInput.
void qedbConvertMaterialName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
void qedbConvertVisualStyleName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
// One character shown, its code (5003) stored; anything but one character
// raises eQeInvalidInput.
void qedbConvertDimSeparator(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
// Text in both forms (CETRANSPARENCY).
void qedbConvertNothing(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction);
