#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// One box placed in a loading-zone chute that waits for the operator's validation; element 0
// of the pending table is the template of the product being entered. Default values are
// those of an empty element.
struct BoiteEnAttenteTampon {
    QString Cip;
    QString Libelle;
    qint32 Largeur = 0, Longueur = 0, Hauteur = 0; // mm
    QString ComplInfo; // the code as read, cleaned by the decoding
    QString SNcode;
    QString LotCode;
    float prixV = 0;
    QDate DatePeremption{2099, 12, 31}; // 31/12/2099: no expiry
    QString Lieu; // chute code; empty in the template
    qint32 Face = 0;
    qint32 PosX = 0, PosZ = 0; // mm
    QString histodepl; // "BA" from the product base, "BR" from the reference base
    qint32 PoidsBoite = 0;
    QString NumBL;
    QString TypeLivraison; // "RP" order reception, "RI" return or reserve
    bool FgAutomate = false;
    QString CodePays;
    QString Cip2;
    QString CodeAppel2;
};

// Boxes one input can place (elements 1 to this of the pending table).
constexpr int kMaxBoitesAttente = 100;

// One item of the list of places of the pending batch: the five-character place, "(", the
// last digit of the number of boxes put there, ")-": always nine characters.
QString ElementGoulAttente(const QString& lieu, qint32 nbBoites);
// The places of such a list, read nine characters at a time.
QStringList LieuxGoulAttente(const QString& liste);
