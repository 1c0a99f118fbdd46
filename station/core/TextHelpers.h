#pragma once

#include <QString>
#include <QVariant>

#include <cmath>

// The success result of the station's sequences.
inline const QString kOk = QStringLiteral("Ok");

// Result texts: "Ok", "Err:" + area letter + two digits + "-" + text, or "Avt:" likewise.
// Returns the code ("D11") of an "Err:" result and puts its text into detail; a warning,
// "Ok" or anything else gives an empty code and an empty detail.
QString DecodeErreur(const QString& result, QString& detail);
// True when a result text reports a failure or a warning (callers test four characters).
[[nodiscard]] inline bool EstErreur(const QString& result) { return result.startsWith(QLatin1String("Err:")); }
[[nodiscard]] inline bool EstAvertissement(const QString& result) { return result.startsWith(QLatin1String("Avt:")); }
// A Boolean in words, as the "rep=" lines of the gripper operations show it.
[[nodiscard]] inline QString TexteBooleen(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// A whole number in decimal digits, a minus sign before a negative one.
[[nodiscard]] inline QString TexteEntier(qint64 v) { return QString::number(v); }
// A whole number on two digits at least, a zero before 0 to 9, as days, months, hours and
// numbered places are written ("07", "12", "123").
[[nodiscard]] inline QString DeuxChiffres(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
// "erreur n° " + the number + a blank + the text, as the boxes and lines report a failure
// that carries an error number (the database's, a file's).
[[nodiscard]] QString TexteErreurNumero(qint64 numero, const QString& texte);

// To the nearest whole number, halves to the even neighbour (as the positions have always
// been rounded): ArrondiEntier for 32-bit positions, ArrondiLong for 64-bit counts and sizes.
// Neither clamps: they are for values their type holds (positions, sizes, counts, averages),
// and a value beyond it is the caller's to refuse first.
[[nodiscard]] inline qint32 ArrondiEntier(double v) { return static_cast<qint32>(std::nearbyint(v)); }
[[nodiscard]] inline qint64 ArrondiLong(double v) { return static_cast<qint64>(std::nearbyint(v)); }
// The clamped form, for any number (a number the operator types), is EntierArrondi in
// FormatsEdition.h: a huge value becomes the nearest bound, a NaN 0.

// The station program's name: the author of the parameter rows it writes, and the application
// under which it keeps its settings in the settings store (kApplicationReglages).
inline const QString kNomProgramme = QStringLiteral("VBulmix");
inline const QString kApplicationReglages = kNomProgramme;

// The current moment as the base stores it ("YYYY-MM-DD HH:MM:SS", local time).
[[nodiscard]] QString MaintenantBase();

// A text of the sources (UTF-8), as the windows' captions and tips are written.
[[nodiscard]] inline QString TexteUtf8(const char* texte) { return QString::fromUtf8(texte); }

// Status characters of the XZ board: '0'..'?' give their low four bits ("xxxx" otherwise).
QString CarVersBinaire(const QString& c);
// Four binary digits per hexadecimal digit; with separated, "-" after every character but
// the last (digit or not).
QString HexVersBinaire(const QString& hex, bool separated);
// Value of a hexadecimal text (either case); 0 when empty or when any character is not a
// hexadecimal digit. Eight digits are read as the 32-bit pattern; longer texts give 0.
qint32 HexVersEntier(const QString& hex);

// Whether a text reads as a number as the window's number fields take one: an optionally
// signed decimal number (point or comma), an exponent allowed, blanks around it.
[[nodiscard]] bool EstNombre(const QString& t);

// Null, or a text empty after trimming, gives 0; any other value comes back unchanged.
QVariant NzVar(const QVariant& v);
// Null gives the empty text; any other value its text form.
QString NzTexte(const QVariant& v);
// Blanks trimmed at both ends, as the original's Trim: other white space belongs to the text.
QString SansBlancs(const QString& texte);

// A field of exactly width characters: mode "G" left-aligned, "D" right-aligned,
// "DN" zero-filled (trimmed text, at most 20 zeros); any other mode or a negative width
// gives the empty text.
QString FormateChamp(const QString& text, int width, const QString& mode);
// FormateChamp's left-aligned and right-aligned modes.
inline const QString kChampAGauche = QStringLiteral("G");
inline const QString kChampADroite = QStringLiteral("D");
// A text in a left-aligned column of largeur characters, blank-filled and cut to it, as the
// lists and reports show codes, names and places; a value of the base reads Null as the
// empty text.
QString ColonneAGauche(const QString& texte, int largeur);
QString ColonneAGauche(const QVariant& v, int largeur);
// A number as the lists write it: a blank before a value of 0 or more, the minus sign before
// a negative one, so that signed columns line up.
QString TexteSigne(qint64 v);
