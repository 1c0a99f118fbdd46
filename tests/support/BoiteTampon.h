#pragma once

// A box validated into a chute of the loading zone, as the validation writes its row (Zone
// 'T', at the chute's place, its depth the cabinet's less the box's length), for tests that
// give the cycle a box without going through the operator's delivery. The store world's hand
// then puts the box in. Header only; needs platform_db.

#include "platform/db/Database.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

// The new row's index; 0 when the chute is unknown or the row could not be written.
inline qint64 AjouteBoiteTampon(const QString& cheminBase, const QString& chute, const QString& cip,
                                const QString& libelle, qint32 largeur, qint32 longueur, qint32 hauteur)
{
    platform::Database db;
    if (!db.open(cheminBase).ok())
        return 0;
    QVariant x, z, face, profondeur;
    if (!db.value(QStringLiteral("SELECT PosX FROM ULX_DescGoulottes WHERE CodeGoulotte = ?"), {chute}, x).ok() ||
        !db.value(QStringLiteral("SELECT PosZ FROM ULX_DescGoulottes WHERE CodeGoulotte = ?"), {chute}, z).ok() ||
        !db.value(QStringLiteral("SELECT Face FROM ULX_DescMeubles WHERE NomMeuble = ?"), {chute.left(1)}, face).ok() ||
        !db.value(QStringLiteral("SELECT profondeur FROM ULX_DescMeubles WHERE NomMeuble = ?"), {chute.left(1)},
                  profondeur)
             .ok() ||
        !x.isValid() || !z.isValid() || !face.isValid() || !profondeur.isValid())
        return 0;
    const QString maintenant = platform::SqlDateTime(QDateTime::currentDateTime());
    QVariant index;
    if (!db.exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Longueur, Hauteur, DatePeremption, "
                                "DateInsertion, CodeChargeur, Zone, Lieu, histodepl, PosX, PosZ, Face, PosY, DateModif, "
                                "usermodif, NumBL, TypeLivraison, FgAutomate) VALUES (?, ?, ?, ?, ?, "
                                "'2099-12-31 00:00:00', ?, 1, 'T', ?, 'T', ?, ?, ?, ?, ?, 'Tampon', 'TEST', 'RI', 0)"),
                 {cip, libelle, largeur, longueur, hauteur, maintenant, chute, x, z, face,
                  profondeur.toInt() - longueur, maintenant},
                 nullptr, &index)
             .ok())
        return 0;
    return index.toLongLong();
}
