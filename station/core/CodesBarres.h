#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QString>
#include <QVariant>

class Station;

// A product code as read and what its decoding found in it.
struct CodeBarreLu {
    // The code as read; after decoding, corrected and without blanks.
    QString CodeLu;
    // The product's CIP: the decoding's result.
    QString Cip;
    // Serial number (application identifier 21) and batch number (10); empty when none.
    QString NumSerie;
    QString NumLot;
    // Expiry date (application identifier 17); DateSansPeremption when none.
    QDate DatePeremption;
    // Price of a price label, currency units; 0 when none.
    float Prix = 0;
    // "Vign7", "Vign-GS1-EAN13", "GS1-EAN13", "GS1-128" or empty.
    QString TypeCode;
    // The 13-digit article number found in the code; empty when none.
    QString EAN13;
};

// Product codes read by the scanner or typed: decoding, and the size checks of a box used
// around product intake.
class CodesBarres {
public:
    explicit CodesBarres(Station& station) : station_(station) {}

    // Expiry date of a code that carries none: 31 December 2099.
    static QDate DateSansPeremption() { return QDate(2099, 12, 31); }
    // Days from which a box's measurements are due again.
    static constexpr int JoursControleMesure = 30;

    // Decodes rec.CodeLu (filled by the caller): every other field is set, and the CIP
    // returned. Never fails: a code of no known form comes back trimmed as the CIP.
    static QString DecodeCodeBarre(CodeBarreLu& rec);
    // The unshifted digit row of a French keyboard read back as digits: à&é"'(-è_ç -> 0-9.
    static QString CorrigeChiffresClavier(const QString& text);
    // True when the three sizes (mm) are plausible; message "MANQUE DIMENSION(S)" or
    // "DIMENSION(S) INCOHERENTE(S) (L<20 ou l>L ou H>l)" when not, empty when they are.
    [[nodiscard]] static bool ControleDimensions(qint32 largeur, qint32 hauteur, qint32 longueur, QString& message);

    // The CIP (trimmed) of the first product whose second code is `code`; empty when none.
    QString CipDepuisCodeAppel2(const QString& code);
    // Whether a box's measurements are due. When cip is given and known, `date` is first
    // replaced by its PRODUITS.DateControlMesureBoite (Null included). Due when `date` is not
    // a date, or lies JoursControleMesure calendar days or more from today, either way.
    [[nodiscard]] bool MesureBoiteAControler(QVariant& date, const QString& cip);

    // The date of a value as the database or a caller gives it (QDate, QDateTime, or text
    // "yyyy-MM-dd[ HH:mm:ss]", ISO, or "dd/MM/yyyy[ HH:mm:ss]"); null when it is none.
    static QDate DateDeValeur(const QVariant& value);

    // Last database error met by the two lookups (they answer as if no row was found).
    platform::DbError DerniereErreur;

private:
    Station& station_;
};
