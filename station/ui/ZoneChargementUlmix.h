#pragma once

class BonsLivraison;
class ContenuTampon;
class Demarrage;
class LedsTampon;

// The loading zone's part in the station's start and stop (defined with the window's
// loading-zone frames): the LED cards' versions when their port is configured, the cancel of
// any pending batch, a silent close of the delivery note at start-up, and at the shutdown the
// close of the note still open, with the number its box shows.
void BrancheZoneChargement(Demarrage& demarrage, LedsTampon& leds, ContenuTampon& contenu, BonsLivraison& bons);
