#pragma once

#include "platform/db/Database.h"

#include <QString>

class Station;

// The picking order of a zone: the multi-box filling takes the boxes of this station's
// loading zone ('T') or shelves ('E') column by column (a column is the boxes of one Lieu
// and one PosX), the column holding the narrowest box first (ties by Lieu, then PosX), and
// inside a column from the front box (smallest PosY) backwards.
class OrdrePrise {
public:
    explicit OrdrePrise(Station& station);
    OrdrePrise(const OrdrePrise&) = delete;
    OrdrePrise& operator=(const OrdrePrise&) = delete;

    // Numbers this station's boxes of the zone: ordreGET runs 1, 2, 3 ... over the whole
    // zone in picking order, RangFacade 1, 2, 3 ... from the front of each column; a box
    // without a place or an X keeps ordreGET 0. Rows of other stations and zones are left
    // alone, even on the same place. The zone is renumbered in one transaction, so a failure
    // leaves the previous numbering whole; a failing run is reported and tried again, at
    // most three times, and the last failure stays in DerniereErreur.
    void GenereOrdrePourGET(const QString& zone);

    platform::DbError DerniereErreur;

    // Runs of the numbering after the first failing one.
    static constexpr int NbReprises = 3;

private:
    // One run; false on a failing statement, etape naming the step it failed in. finInit
    // gets the clock when the zone's numbers were cleared.
    [[nodiscard]] bool Numerote(const QString& zone, QString& etape, double& finInit);

    Station& station_;
};
