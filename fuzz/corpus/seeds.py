"""What the seed writers share: where a target's corpus lives and how a seed
is written into it."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    """Writes one seed of a target's corpus, making the folder when new."""
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))
