#pragma once

#include "platform/db/Database.h"

#include <QString>

class CarteLasers;
class Robot;
class Station;

// The measuring move every laser recognition rests on: the carriage runs along a segment while
// one laser watches in detection mode, and the XZ controller notes the carriage position at
// each change of the board's detection signal (Robot's "MemoDetectFronts" moves). The
// detections of one object family are kept in ULX_MemoDetect in beam coordinates.
class DetectionTroncon {
public:
    DetectionTroncon(Station& station, Robot& robot, CarteLasers& lasers)
        : station_(station), robot_(robot), lasers_(lasers)
    {
    }

    // Scans from (x1, z1) to (x2, z2), carriage mm: "Ok" with the scan's detections in
    // TabPositionsDetectees (the laser left in detection mode, speeds back to "NORMALE"), or
    // an "Err:G05-" text naming the step that failed.
    QString DetectionObjetsTroncon(qint32 laser, qint32 x1, qint32 x2, qint32 z1, qint32 z2);

    // Replaces the rows of the family by the current detections, moved by the laser's offsets.
    // False (the family left as it was, the error kept for the caller) when a statement failed.
    bool EcritMemoDetect(const QString& famille, qint32 laser);

    // The failure of the last EcritMemoDetect (number 0 after a success).
    platform::DbError DerniereErreur;

private:
    Station& station_;
    Robot& robot_;
    CarteLasers& lasers_;
};
