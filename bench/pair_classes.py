"""The classes of pairs the search is timed on: related pairs, where most passes score far below the best, and
pairs where nothing can be left out. Each maker takes a length and a seeded random generator and returns two lines.
"""

import random

DNA = "ACGT"
PROTEIN = "ACDEFGHIKLMNPQRSTVWY"


def random_line(n: int, alphabet: str, generator: random.Random) -> str:
    return "".join(generator.choice(alphabet) for _ in range(n))


def mutated(line: str, alphabet: str, substitutions: float, indel_every: int, generator: random.Random,
            keep_length: bool = True) -> str:
    """A copy of `line` with a share of its characters replaced and, on average every `indel_every` characters
    (none for 0), one character inserted or deleted; kept at the length of `line`, or at its own, which the
    program pads to the longer's with gaps."""
    out = []
    for c in line:
        if indel_every and generator.random() < 1 / indel_every:
            if generator.random() < 0.5:
                continue  # deleted
            out.append(generator.choice(alphabet))  # inserted before c
        out.append(generator.choice(alphabet) if generator.random() < substitutions else c)
    copy = "".join(out)
    if not keep_length:
        return copy
    copy = copy[: len(line)]
    return copy + random_line(len(line) - len(copy), alphabet, generator)


def related(alphabet: str, substitutions: float, indel_every: int, keep_length: bool = True):
    def make(n: int, generator: random.Random) -> tuple[str, str]:
        first = random_line(n, alphabet, generator)
        return first, mutated(first, alphabet, substitutions, indel_every, generator, keep_length)

    return make


def turned(n: int, generator: random.Random) -> tuple[str, str]:
    """A DNA line and a copy with 10 % substitutions, turned a random number of places."""
    first, copy = related(DNA, 0.10, 0)(n, generator)
    turn = generator.randrange(n)
    return first, copy[turn:] + copy[:turn]


def unrelated(alphabet: str):
    return lambda n, generator: (random_line(n, alphabet, generator), random_line(n, alphabet, generator))


def periodic(n: int, generator: random.Random) -> tuple[str, str]:
    return ("ACG" * n)[:n], ("CGA" * n)[:n]


def all_gaps(n: int, generator: random.Random) -> tuple[str, str]:
    return "-" * n, "-" * n


CLASSES = {
    "related-dna-10": related(DNA, 0.10, 0),
    "related-dna-20-indels": related(DNA, 0.20, 100),
    "related-dna-10-indels-1000": related(DNA, 0.10, 1000),
    "related-protein-40-indels": related(PROTEIN, 0.40, 100),
    # The copies at their own lengths, as people's pairs with indels come: the shorter line padded.
    "padded-dna-20-indels": related(DNA, 0.20, 100, keep_length=False),
    "padded-dna-10-indels-1000": related(DNA, 0.10, 1000, keep_length=False),
    "padded-protein-40-indels": related(PROTEIN, 0.40, 100, keep_length=False),
    "turned-dna": turned,
    "unrelated-dna": unrelated(DNA),
    "unrelated-protein": unrelated(PROTEIN),
    "period-3": periodic,
    "all-gaps": all_gaps,
}


def make_pair(name: str, n: int, seed: int = 1) -> tuple[str, str]:
    return CLASSES[name](n, random.Random(f"{name}/{n}/{seed}"))
