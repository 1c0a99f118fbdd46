#pragma once

class Station;

// The message table and the translation of messages and windows.
class Traductions {
public:
    explicit Traductions(Station& station) : station_(station) {}

private:
    [[maybe_unused]] Station& station_;
};
