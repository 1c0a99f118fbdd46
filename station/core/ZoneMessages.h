#pragma once

#include "platform/db/Database.h"

#include <QString>

class Station;

// The operator's and the technician's actions on the lower part of the main window: clearing
// the message zone, marking errors read, switching the error list's layout, the journal
// extracts of errors and of deleted boxes, the trace viewer and the deletion of the memorised
// laser detections. The window gives the focus back to the code entry where these end an
// action. No failure here ends the program: a refused statement, a failed copy or a viewer
// that cannot start is a line in the message zone.
class ZoneMessages {
public:
    explicit ZoneMessages(Station& station) : station_(station) {}

    // Tab 0 of the message area selected: the zone emptied; tab 1: message 66 asked, Yes marks
    // the loading zone's errors read, No all of them; tab 2: nothing.
    void Bt_Efface_ZoneMessage_Click(int ongletSelectionne);
    // A line of the error list double-clicked: its row marked read (0, a header line, marks
    // nothing and only rebuilds the list). Nothing when no line is selected.
    void Lst_Msgs_Erreurs_DblClick(bool selection, qint32 idErreur);
    // A press in the error list, in twips from its top left corner: on the "Cip/Libellé"
    // header the second column switches between labels and codes.
    void Lst_Msgs_Erreurs_MouseDown(int xTwips, int yTwips);
    // The journal's errors and warnings of this station, newest first, in the list window.
    void Bt_ListErrMemo_Click();
    // The boxes deleted because they were missing at a GET, newest first, in the list window.
    void Bt_Aff_Liste_BoitesSupprimees_Click();
    // A copy of the trace file, complete up to the click, opened in the text viewer.
    void Bt_VisuTrace_Click();
    // Every memorised laser detection deleted, every station's, after the operator's Yes.
    void Bt_EffaceTraceDetectLasers_Click();

    // The list window's text of a journal extract: rows of this station (QuiModif "ULMIX" + n,
    // any case) meeting the condition, newest first, one line each, at most max + 1 lines.
    QString ExtraitJournal(bool boitesSupprimees, platform::DbError& erreur) const;

    // The "Cip/Libellé" header of the error list, in twips.
    static constexpr int EnteteXMin = 915;
    static constexpr int EnteteXMax = 2385;
    static constexpr int EnteteYMax = 150;
    // The extracts stop after the row that makes their count exceed these.
    static constexpr int MaxLignesErreurs = 300;
    static constexpr int MaxLignesBoitesSupprimees = 100;

private:
    void montreExtrait(bool boitesSupprimees, const QString& procedure);

    Station& station_;
};
