#pragma once

#include <QByteArray>
#include <QString>

// The MD5 digest (RFC 1321) of the key that proves a request to the online product base.
// The digest itself is QCryptographicHash's; what is ours is the front end: how characters
// become bytes and how the digest is written.

// Byte counts from this value up are refused (the original's limit of its bit counter).
inline constexpr qint64 TailleMaxMD5 = 268435455;

// The text as the original's ANSI code page (Windows-1252) gives it: one byte per character.
// Latin-1 characters are their own byte, the 1252 letters of 0x80-0x9F (€, Œ, š, ...) their
// code, anything else '?' as Windows writes an unmappable character.
QByteArray OctetsAnsi(const QString& text);

// 32 upper-case hexadecimal digits of the text's Windows-1252 bytes; the empty text gives the
// digest of zero bytes. A text of TailleMaxMD5 characters or more gives the empty text.
QString MD5Texte(const QString& text);

// The same for the first `length` bytes of `bytes`. Refused (empty text, no digest) when
// length is negative, beyond the array, or TailleMaxMD5 or more.
QString MD5Octets(const QByteArray& bytes, qint64 length);
