/*
 * Decides for each command whether a scripted fault alters the device's answer, which is edited in
 * place. A repeat awaited since an earlier silence is served first; otherwise the faults are tried
 * in the order they were added.
 */
#include "peers/devices/DefautsCommandes.h"

namespace peers {

void DefautsCommandes::ajoute(int genre, QChar unite, const Reponse& defaut, int nombre, int apres)
{
    defauts_.append({genre, unite, defaut, nombre, apres});
}

void DefautsCommandes::efface()
{
    defauts_.clear();
    reessaiAttendu_.clear();
    texteReessai_.clear();
}

bool DefautsCommandes::applique(int genre, QChar unite, const QString& cmd, Reponse& r)
{
    if (!reessaiAttendu_.isEmpty() && cmd == reessaiAttendu_) {
        reessaiAttendu_.clear();
        if (!texteReessai_.isEmpty())
            r.texte = texteReessai_;
        // The repeat counts towards every matching fault's apres but uses up none of its nombre.
        for (Defaut& d : defauts_)
            d.vus += d.concerne(genre, unite) ? 1 : 0;
        return true;
    }
    const Defaut* applique = nullptr;
    for (Defaut& d : defauts_) {
        if (!d.concerne(genre, unite))
            continue;
        // With apres 2 and nombre 1, the first two matching commands pass (vus 0, then 1) and the
        // third is hit. The loop goes on after a hit so that later faults count this command too.
        if (!applique && d.vus >= d.apres && (d.nombre < 0 || d.appliques < d.nombre)) {
            ++d.appliques;
            applique = &d;
        }
        ++d.vus;
    }
    if (!applique)
        return false;
    if (!applique->reponse.texte.isEmpty())
        r.texte = applique->reponse.texte;
    r.mode = applique->reponse.mode;
    r.delaiMs = applique->reponse.delaiMs;
    // Silent now, answered when the same command comes again: the device's own count of
    // repeats would go by parity.
    if (r.mode == Reponse::SurReessai) {
        reessaiAttendu_ = cmd;
        texteReessai_ = applique->reponse.texte;
        r.mode = Reponse::Muette;
    }
    return true;
}

} // namespace peers
