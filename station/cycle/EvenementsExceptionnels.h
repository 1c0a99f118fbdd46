#pragma once

#include "platform/db/Database.h"
#include "station/core/Traces.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class Robot;
class Station;

// The operator's queue of one-off jobs for the automatic cycle, each item a line of a small
// command language: "Inven. " + a cabinet, plateau, chute or CIP (laser inventory of the
// machine's chutes it names), "Rgoul. " + plateau (chute recognition), "CtrlEtg. " + plateau
// (presence check of a shelf's boxes), "PositAbs. " + X/Z on five digits each (a move of the
// carriage). The keyword is read in any letter case, the parameters as written. Five
// builders add items, a double click deletes the selected one, a button empties the list;
// the cycle runs the first item and shows it with its result in the label. In memory only:
// the items are lost when the program ends. The window mirrors the list, its selection and
// the label, and follows the signals.
class EvenementsExceptionnels : public QObject {
    Q_OBJECT
public:
    EvenementsExceptionnels(Station& station, Robot& robot);

    // Back colours of the label (0x00BBGGRR): the item running, then its result.
    static constexpr quint32 kJaune = 0x00FFFF;
    static constexpr quint32 kBlanc = 0xFFFFFF;

    // The items, first item first, and the selected one (-1: none).
    [[nodiscard]] const QStringList& Items() const { return items_; }
    [[nodiscard]] int Selection() const { return selection_; }
    // Selects an item (out of range: none), as the operator's click or the cycle does.
    void Selectionne(int index);
    // Removes the first item when its text is still `texte`: the cycle's removal of the item
    // it ran, which the operator may have deleted meanwhile.
    void RetirePremierSi(const QString& texte);

    // The label the cycle writes: the item running, then the item and its result.
    [[nodiscard]] const QString& Libelle() const { return libelle_; }
    [[nodiscard]] quint32 CouleurLibelle() const { return couleurLibelle_; }
    void AfficheLibelle(const QString& texte, quint32 couleur);

    // "+ ctrl Etagère": a presence check of each shelf plateau of this station the operator
    // names ("*", a cabinet, a plateau); only for a logged-in service user.
    void Bt_Ajout_Event_ControleEtagere_Click();
    // "+ inventaire": an inventory of each learnt plateau of this station's dispensing-machine
    // cabinets the operator names ("*", a cabinet, a plateau), of a chute of the station, or
    // of a product with a chute in the machine.
    void Bt_Ajout_Events_Inventaire_Click();
    // "+ reconnaissance X Goulottes": a chute recognition of each plateau of this station's
    // dispensing-machine cabinets the operator names ("*", a cabinet, a plateau); the
    // plateau's known chutes stay. The cancel key ends the walk.
    void Bt_Ajout_Events_RecoGoulX_Click();
    // "2000/2000": a move to X 2000 mm, Z 2000 mm.
    void Bt_Ajout_Events_Control2000_Click();
    // "pos. REPOS": a move to this station's rest position 01.
    void Bt_Ajout_Events_Pos_Repos_Click();
    // Double click on the list: the selected item deleted (none selected: nothing).
    void Lst_Events_Exceptionnels_DblClick();
    // The clear button: every item deleted, without a message.
    void Bt_Supp_All_Events_Click();

    // Runs one item: "Ok", the called operation's result, "Err:XXX inconnue" (no keyword, or
    // an inventory that named no chute) or "Err:XXX annulation demandée" (cancel key during
    // an inventory). Clears the cancel flag first; the emergency flag stays for the
    // operator's acknowledged restart, so an item run after the emergency key ends at its
    // first move. A failed statement behind the result is given in erreur (left ok
    // otherwise); an inventory stops at the first count the base refused to keep.
    QString ExecuteEvenementExceptionnel(const QString& item, platform::DbError& erreur);

    // The chute recognition and the shelf presence check of the learning layer, which the
    // program sets; their result is the item's. Unset, such an item ends with a G99 or I99
    // text, which holds the cycle rather than drop the job.
    std::function<QString(const QString& codePlateau, bool supprimerAvant, bool eteindreLaser)>
        ReconnaissanceGoulottesPlateau;
    std::function<QString(const QString& filtre, bool effaceListe, bool simulation)> ControlePresenceBoites;

signals:
    void ItemsChanged();
    void SelectionChanged();
    void LibelleChanged();

private:
    // One item added, with its message line.
    void Ajoute(const QString& message, const QString& item);
    void Retire(int index);
    // The plateaux of this station's cabinets of one type, in code order, with their learnt
    // corners. False on a failed statement, which is reported.
    struct Plateau {
        QString Code;
        qint32 posXgauche = 0, posXdroit = 0, posZgauche = 0, posZdroit = 0;
    };
    [[nodiscard]] bool Plateaux(const QString& typeMeuble, const QString& procedure, QList<Plateau>& plateaux);
    // The operator's answer to message n, upper-cased.
    QString Saisie(int message);

    QString Inventaire(const QString& cible, platform::DbError& erreur);
    QString PositionAbsolue(const QString& item);

    Station& station_;
    Robot& robot_;
    // Untagged lines unless a call names a tag, each beginning with the time of day.
    const AfficheurMessages Message;
    QStringList items_;
    int selection_ = -1;
    QString libelle_ = QStringLiteral("....");
    quint32 couleurLibelle_ = kBlanc;
};
