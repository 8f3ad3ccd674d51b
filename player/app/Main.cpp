// QuorlanPlayer's entry point; copied under the game's name it runs that game.
#include "player/Entry.h"
#include "player/Player.h"

int main(int argc, char** argv) {
    return quorlan::player::playerMain(argc, argv, quorlan::player::runPlayer);
}
