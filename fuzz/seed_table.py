"""The seed table that fuzz/make-seeds writes into fuzz/corpus/<target>/."""

SEEDS = {}


def seed(target, name, data):
    if isinstance(data, str):
        data = data.encode()
    SEEDS.setdefault(target, {})["seed-" + name] = data
