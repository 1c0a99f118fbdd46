#pragma once

#include "station/stock/OperationsStock.h"

#include <QString>
#include <QVariant>

// The journals of the shared database that the station appends to, one row per call: stock
// changes of dispensing-machine chutes, events and changes of products and parameters, and
// product receptions. Texts longer than their field are cut, never refused. A failing
// statement writes nothing and is left in DerniereErreur (the call gives false).
class Journaux : public OperationsStock {
public:
    explicit Journaux(Station& station) : OperationsStock(station) {}

    // A chute's stock change (MemoModifQStock); nothing while the general parameter
    // MemoMvtStock is "N".
    bool NoteModifQStock(const QString& cip, const QString& goulotte, const QVariant& avant, const QVariant& apres,
                         const QString& source, const QString& detail);
    // An event or a change (MemoModifProduitsParams); the four texts lose their outer blanks.
    // qui "UlmixU" stands for the logged-in service user when there is one; an empty qui for
    // this station ("Ulmix" and its number).
    bool NoteModifProduitsParams(const QString& quoi, const QString& element, const QString& detail, const QString& qui);
    // A reception line at the loading zone (JnlReceptionProduits); an empty user stands for
    // the logged-in service user. ordre, when given, receives the row's number.
    bool NoteReception(const QString& source, const QString& nBL, const QString& cip, const QString& codeLu,
                       const QString& typeReception, qint32 qtotRecu, qint32 qautomate, const QString& detail,
                       const QString& msgHost, const QString& utilisateur, QVariant* ordre = nullptr);
};

// Wires the station's services that lower layers reach through hooks: AjoutErreur to the
// error list, NoteModifProduitsParams to the journal. A failing statement is reported in the
// message zone as a run-time error of the service.
void BrancheErreursEtJournaux(Station& station);
