#pragma once

#include "station/boxes/ChargementGripper.h"
#include "station/boxes/ManipulationBoites.h"
#include "station/boxes/RangementGripper.h"
#include "station/core/Traces.h"
#include "station/stock/OperationsStock.h"

#include <QList>
#include <QString>

struct IssueEjection;
class ListeEjections;
class Robot;
class Station;

// The ejection of one order line: the line taken out of every queue, the boxes the gripper
// still holds stored, the boxes standing in front of the run moved away, the run loaded in
// one GET and emptied at the exit, the count corrected from the measured length, and the
// outcome written into the line. Results are "Ok", "Err:E..", "Avt:E20-..." or, for a line
// another station took first (nothing moved, nothing written), "Avt:E21-..."; the failing
// box-handling answer stands inside the result. Boxes loaded before a later step fails stay
// on the gripper (Zone 'G') and are stored first by the next ejection. DerniereErreur: the
// failed statement behind the last ejection's error, its own or a step's wrapped in it; ok
// when the error was not the base's.
class EjectionLigne : public SuiviErreurBase {
public:
    EjectionLigne(Robot& robot, ListeEjections& liste);
    virtual ~EjectionLigne() = default;
    EjectionLigne(const EjectionLigne&) = delete;
    EjectionLigne& operator=(const EjectionLigne&) = delete;

    // Ejects nbBoites boxes of one column from index (its front box first) at the exit for
    // the line indexDetail. An index of 0 only stores what the gripper holds ("Ok", nothing
    // ejected).
    QString EjecteBoite(qint32 index, qint32 nbBoites, const QString& sortie, qint32 indexDetail);

protected:
    // Stores the gripper's first group (box handling's storing).
    virtual QString RangeBoite(QString& destination, QString& exclus, const QString& lieuEvite);

private:
    struct Ejection;

    // Steps from storing the gripper's boxes to the emptying at the exit.
    QString Ejecte(qint32 index, qint32 nbBoites, const QString& sortie, Ejection& e);
    // Stores every box the gripper holds; the last storing answer in reponse (empty when it
    // held none). False on a failed statement.
    [[nodiscard]] bool VideGripper(QString& reponse);
    // Whatever is still aboard would leave at the exit with the run, so nothing is loaded
    // over it: the ejection's E03 result then, empty when the gripper is free.
    QString GripperOccupe(const Ejection& e);
    // Whether boxes are left on the gripper; false on a failed statement.
    [[nodiscard]] bool BoitesSurGripper(qint32& nb);
    // Moves the boxes standing in front of the run away; empty when the way is clear, else
    // the ejection's result.
    QString DegageColonne(const Ejection& e);
    // The outcome into the line and the ejected count, in one transaction, tried twice. Once
    // boxes have left at the exit, an outcome that cannot be written stays with the emptying's
    // record and the line taken, for the record to write it when the base answers again;
    // otherwise the line is released with the failure, which is then the result.
    QString EcritIssue(qint32 indexDetail, const QString& sortie, const QString& resultat, const Ejection& e);
    // One attempt: the outcome, the stored total of boxes ejected when some left, and the
    // deletion of the line's records.
    platform::DbError EcritIssueEtTotal(qint32 indexDetail, const IssueEjection& issue, const Ejection& e);
    // Takes the line for this station with its record (mouvement) in one transaction; prise
    // false when another took it. False on a failed statement (erreur): nothing taken.
    [[nodiscard]] bool PrendLigne(qint32 indexDetail, bool& prise, qint64& mouvement, platform::DbError& erreur);
    // ResultatEchec, with the failure traced.
    QString ResultatEchecTrace(const platform::DbError& erreur);

    Station& station_;
    ListeEjections& liste_;
    // Lines tagged "E", each beginning with the time of day.
    const AfficheurMessages Message;
    ManipulationBoites boites_;
    ChargementGripper chargement_;
    RangementGripper rangement_;
};
