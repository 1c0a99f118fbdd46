#pragma once

#include "platform/db/Database.h"

#include <QSqlRecord>
#include <QString>

class CarteLasers;
class DetectionTroncon;
class Robot;
class Station;

// The store's geometry as the lasers learn it: the corner posts of a cabinet, the heights of
// its trays, the chutes of a loading-zone cabinet from its tray types, and a shelf's distance
// profile. Each routine answers "Ok" or an "Err:G.." text; a failed statement gives its
// "Err:G98-" text (the statement kept in DerniereErreur). Message lines carry the tag "A"
// but the shelf scan's, which carry none.
class GeometrieMeubles {
public:
    GeometrieMeubles(Station& station, Robot& robot, CarteLasers& lasers, DetectionTroncon& detection)
        : station_(station), robot_(robot), lasers_(lasers), detection_(detection)
    {
    }

    // Rebuilds the chutes of a loading-zone cabinet ('T') from its trays' types and learned
    // ends, every X moved by offsetX (mm, away from the mechanical zero). A tray is rewritten
    // whole (its old chutes deleted, its new ones added) together with the others, in one
    // transaction once all are computed; a tray whose ends are not all learned, or share
    // their X, keeps its chutes. "Ok", "Err: meuble inconnu", "Err: meuble <> Zone de chg".
    QString CreationCanauxMeuble(const QString& meuble, qint32 offsetX);

    // Learns the X of the four corner posts of one of this station's cabinets with the
    // horizontal laser of its face, after completing the corners left empty. "Ok" when at
    // least one corner was learned, G04, G06, G99 or the scan's error text.
    QString RechCoinsMeuble(const QString& meuble, bool eteindreLaser);

    // Learns the heights of a cabinet's trays down its left and right edges, numbering them
    // from numpremierplateautrouve, or after tray repriseApres (kept as it is) when above 0.
    // Trays seen on neither edge are deleted at the end. "Ok", G04, G06, G07, G08, G09 (the
    // edge's top and bottom at one height) or the scan's error text.
    QString ReconnaissancePlateauxMeuble(const QString& meuble, qint32 repriseApres, bool eteindreLaser);

    // Runs the carriage along a storage shelf ("MRR") with its face's laser measuring, into
    // Robot's TabMesuresLaser, the samples corrected to beam coordinates and to distances
    // from the shelf's front. "Ok", G01, G03, G04, G21, G22 (a move or speed profile failed;
    // the samples left as recorded), G23 (Xcoef 0).
    QString ScanEtagere(const QString& code, bool eteindreLaser);

    platform::DbError DerniereErreur;

private:
    // The failed statement's text, kept and shown.
    QString EchecBase(const QString& fonction, const platform::DbError& e);
    // The row of this station's cabinet of that name into cabinet: "Ok", G06 when this
    // station has no such cabinet, or the failed statement's text (shown as fonction's).
    QString LitMeuble(const QString& meuble, const QString& fonction, QSqlRecord& cabinet);

    Station& station_;
    Robot& robot_;
    CarteLasers& lasers_;
    DetectionTroncon& detection_;
};
