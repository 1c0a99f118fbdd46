// The tips of the day behind the main window's "!" button and the start-up.
#include "station/ui/FrmUlmix.h"

#include "station/core/Station.h"
#include "station/core/Traductions.h"
#include "station/ui/FrmAstuces.h"

#include <QPushButton>

// Only a pointer to astuces is kept, so it must outlive its use here. The path function is stored
// uncalled and runs when a tips window is created, not when an open one is raised.
void FrmUlmix::AttacheAstuces(AstucesDuJour& astuces, std::function<QString()> fichier)
{
    astuces_ = &astuces;
    fichierAstuces_ = std::move(fichier);
    connect(findChild<QPushButton*>(QStringLiteral("Bt_AfficheAstucesDuJour")), &QPushButton::clicked, this,
            [this] { AfficheAstuces(); });
}

void FrmUlmix::AfficheAstuces()
{
    if (!astuces_)
        return;
    if (auto* ouverte =
            AttentesFenetre::Ouverte<FrmAstuces>(*this, QStringLiteral("frmAstuces"), Qt::FindDirectChildrenOnly)) {
        ouverte->raise();
        ouverte->activateWindow();
        return;
    }
    Station& st = station_;
    // Calling an empty std::function throws, hence the test; without a function the window gets an
    // empty path.
    auto* fenetre = new FrmAstuces(*astuces_, fichierAstuces_ ? fichierAstuces_() : QString(),
                                   [&st](QWidget* w) { return st.Traduction().TraduitAuChargement(w); }, this);
    fenetre->show();
}
