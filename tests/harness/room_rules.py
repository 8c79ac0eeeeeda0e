"""What the room-rule tests of the two programs share: the order of rooms (a file of a
room includes only its own room and the rooms below it), and scratch trees of a few files
in which each rule's breach is shown to be found."""
import os
import tempfile


def includes_a_room_above(room, included, rooms):
    """Whether a file of `room` (None: a file above every room) that includes from
    the room `included` reaches above its own; `rooms` from the bottom up, both in it."""
    rank = len(rooms) if room is None else rooms.index(room)
    return rooms.index(included) > rank


def scratch_tree_problems(find_problems, relative, text):
    """What `find_problems` reports of a scratch tree that holds one file,
    `relative`, with `text` in it."""
    return scratch_files_problems(find_problems, {relative: text})


def scratch_files_problems(find_problems, files):
    """What `find_problems` reports of a scratch tree that holds `files`
    (relative path -> text)."""
    with tempfile.TemporaryDirectory() as tree:
        for relative, text in files.items():
            os.makedirs(os.path.join(tree, os.path.dirname(relative)), exist_ok=True)
            with open(os.path.join(tree, relative), "w", encoding="utf-8") as f:
                f.write(text)
        return find_problems(tree)
