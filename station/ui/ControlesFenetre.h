#pragma once

// What the main window's frames share to build their controls in code.

#include "station/core/TextHelpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <type_traits>

// A control with its station name, its caption (buttons, labels and text boxes take one), its
// tip, and its element number when the control is indexed.
template <class T>
T* NouveauControle(QWidget* parent, const char* nom, const char* texte = nullptr, const char* tip = nullptr,
                   int index = -1)
{
    auto* w = new T(parent);
    w->setObjectName(TexteUtf8(nom));
    if (index >= 0)
        w->setProperty("index", index);
    if (texte) {
        if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_same_v<T, QLabel> ||
                      std::is_same_v<T, QLineEdit>)
            w->setText(TexteUtf8(texte));
    }
    if (tip)
        w->setToolTip(TexteUtf8(tip));
    return w;
}

// One button of a frame's row of buttons that share a name: its caption and its tip.
struct LibelleBouton {
    const char* texte;
    const char* info;
};
