#pragma once

// Byte tables 0x80-0xFF of the code-page records.

extern const char16_t kQeBytesIso8859_1[128];
extern const char16_t kQeBytesIso8859_2[128];
extern const char16_t kQeBytesIso8859_3[128];
extern const char16_t kQeBytesIso8859_4[128];
extern const char16_t kQeBytesIso8859_5[128];
extern const char16_t kQeBytesIso8859_6[128];
extern const char16_t kQeBytesIso8859_7[128];
extern const char16_t kQeBytesIso8859_8[128];
extern const char16_t kQeBytesIso8859_9[128];
extern const char16_t kQeBytesDos437[128];
extern const char16_t kQeBytesDos850[128];
extern const char16_t kQeBytesDos852[128];
extern const char16_t kQeBytesDos855[128];
extern const char16_t kQeBytesDos857[128];
extern const char16_t kQeBytesDos860[128];
extern const char16_t kQeBytesDos861[128];
extern const char16_t kQeBytesDos863[128];
extern const char16_t kQeBytesDos864[128];
extern const char16_t kQeBytesDos865[128];
extern const char16_t kQeBytesDos869[128];
extern const char16_t kQeBytesMacRoman[128];
extern const char16_t kQeBytesDos866[128];
extern const char16_t kQeBytesAnsi1250[128];
extern const char16_t kQeBytesAnsi1251[128];
extern const char16_t kQeBytesAnsi1252[128];
extern const char16_t kQeBytesAnsi1253[128];
extern const char16_t kQeBytesAnsi1254[128];
extern const char16_t kQeBytesAnsi1255[128];
extern const char16_t kQeBytesAnsi1256[128];
extern const char16_t kQeBytesAnsi1257[128];
extern const char16_t kQeBytesAnsi874[128];
extern const char16_t kQeBytesAnsi932[128];
