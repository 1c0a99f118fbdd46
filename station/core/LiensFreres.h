#pragma once

class Station;

// The links to the sibling programs: requests to the communication program over TCP and
// the messages of the dispensing-machine manager over UDP.
class LiensFreres {
public:
    explicit LiensFreres(Station& station) : station_(station) {}

private:
    [[maybe_unused]] Station& station_;
};
