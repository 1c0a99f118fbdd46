#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class Station;

// The tabs of the main window's tab controls, keyed by the control's name: which tabs show and
// which one is selected. The window's tab controls are bound to it both ways, so code selects
// and hides tabs without widgets and the window's tab handlers run whoever selects a tab.
class OngletsModel : public QObject {
    Q_OBJECT
public:
    explicit OngletsModel(QObject* parent = nullptr);

    // Whether a tab shows. The service tabs of SSTab1 (2 to 5) and the error and ejection
    // tabs of SSTab_Msgs (1 and 2) are hidden until code shows them; all others show.
    [[nodiscard]] bool Visible(const QString& onglets, int onglet) const;
    void SetVisible(const QString& onglets, int onglet, bool visible);

    // The selected tab (0 until one is selected).
    [[nodiscard]] int Courant(const QString& onglets) const { return courant_.value(onglets, 0); }
    // Selects a tab; emits OngletSelectionne only when the selection changes, as a click on
    // the tab that is already selected changes nothing.
    void Selectionne(const QString& onglets, int onglet);

signals:
    void VisibiliteChangee(const QString& onglets, int onglet, bool visible);
    void OngletSelectionne(const QString& onglets, int onglet);

private:
    static QString Cle(const QString& onglets, int onglet);

    QSet<QString> caches_;
    QHash<QString, int> courant_;
};

// Shows (true: tabs 2 to 5 of SSTab1, tab 2 selected) or hides (false) the technician's tabs.
// Hiding also unticks "Aff Err", whose handler then rebuilds the error list with the unread
// errors only. A hidden tab that was selected gives way to the loading zone (tab 0).
void AfficheOngletsService(Station& station, bool affiche);
