/*
 * Runs the gripper's calibration as three steps in a fixed order: the REF command, the emptying of
 * the gripper into the bin, then CALIBRATE. Each result goes to the message log, and the first
 * step that fails ends the sequence with false, so CALIBRATE is not sent unless the emptying
 * answered exactly "Ok".
 */
#include "station/boxes/ManipulationBoites.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"

bool ManipulationBoites::CalibrationGripper()
{
    Traces& m = station_.Messages();
    const auto log = [&m](const QString& ligne) { m.AfficheMessage(ligne, QString()); };
    log(Traces::Horodatage(false) + QStringLiteral(" demande de calibration en cours ..."));
    // An operation without boxes: empty code, no sizes, no travel, face 1.
    const auto commande = [&](const QString& mot) {
        // The call needs the three result variables, but only the status reaches the log.
        qint32 status = 0, premier = 0, second = 0, troisieme = 0;
        const bool ok = robot_.Gripper.CdeGripper(QString(), 0, 0, 0, mot, 0, 0, 0, 1, status, premier, second,
                                                  troisieme);
        log(QStringLiteral("rep=") + TexteBooleen(ok) + QStringLiteral("  status= ") + QString::number(status));
        return ok;
    };
    if (!commande(QStringLiteral("REF")))
        return false;
    QString poubelle;
    const QString vidage = VideGripperDansPoubelle(true, poubelle);
    log(QStringLiteral("rep=") + vidage);
    if (vidage != QLatin1String("Ok"))
        return false;
    if (!commande(QStringLiteral("CALIBRATE")))
        return false;
    log(Traces::Horodatage(false) + QStringLiteral(" fin de calibration"));
    return true;
}
