"""Tests python/microcosm_results (load_run, load_summary) with pandas on
small runs of both population models.

Usage: results_loader_test.py MICROCOSM_BINARY
Exit status 77 (skipped) when python3-pandas is not installed.
"""
import math
import os
import subprocess
import sys
import tempfile

try:
    import pandas  # noqa: F401
except ImportError:
    print("python3-pandas is not installed: test skipped")
    sys.exit(77)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "python"))
import microcosm_results as mr  # noqa: E402

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)
    return condition


# Model 1 on a 2 x 1 lattice: two populations whose names sort the other way
# round than they are declared ("zeta" is population 1), a substrate block with
# a nonspecific and a specific substrate, and a gene loss at site (2,1) that
# makes a third kind: zeta without its specific-substrate gene (with the same
# genes as alpha, but zeta's strategy).
MODEL1 = """declare
DIMENSION = 2D: 2x1
VOLUME = 2e-4
SUBSTRATES
NSUB
SUB_NAME = sugar
CONCENTRATION = 0.01
INFLOW_NS = 0.01
END NSUB
SSUB
SUB_NAME = vitamin
CONCENTRATION = 0.002
END SSUB
end substrates
POPULATION = 1
POP_NAME = zeta
SIZE = 2e6
INCREASER = SYMBIOTIC
GENE_N = 1; allele_values = 60; allele_concentrations = 1
GENE_S = 1; allele_values = 30, 70; allele_concentrations = 0.25, 0.75
end pop
POPULATION = 2
POP_NAME = alpha
SIZE = 1e6
INCREASER = INH
GENE_N = 1; allele_values = 40; allele_concentrations = 1
end pop
end declare
ITERATE = 3
GENE_LOSS = LOCATION:(2,1);POPULATION:1;GENE_TYPE:S;SUB_NUM:1;COUNT:0.2
ITERATE = 2
"""

# Model 2 on a 1 x 2 lattice: one spectrum of three alleles, and a mutation
# at site (1,2) after two generations: the event is stamped 3 (the generation
# about to run), and allele 99 is first recorded in generation 3.
MODEL2 = """declare
DIMENSION = 2D: 1x2
VOLUME = 2e-4
SUBSTRATES
NSUB
SUB_NAME = glucose
CONCENTRATION = 0.01
INFLOW_NS = 0.01
END NSUB
end substrates
POPULATION = 1
POP_NAME = Evolver
SIZE = 2e6
INCREASER = INH
GENE_N = 1; allele_values = 20, 50, 80; allele_concentrations = 0.5, 0.25, 0.25
end pop
end declare
ITERATE = 2
MUTATION = LOCATION:(1,2);POP:1;GENE_TYPE:N;SUB_NUM:1;FROM:80;TO:99;COUNT:0.25
ITERATE = 2
"""


# Substrates declared by the one-line keys are called N0, N1, ... (from 0) and
# two of them with the same values everywhere can only be told apart by that
# number; populations without POP_NAME are called P1, P2, ...
DEFAULT_NAMES = """declare
DIMENSION = 1D: 2
NONSPECIFIC = 2
SPECIFIC = 0
VOLUME = 2e-4
SUBSTRATES_NS = 0.01, 0.01
SUBSTRATES_SS =
POPULATION = 1
SIZE = 2e6
INCREASER = INH
GENE_N = 1; allele_values = 40; allele_concentrations = 1
end pop
end declare
ITERATE = 2
"""


def run(binary, tmp, name, script, *arguments):
    directory = os.path.join(tmp, name)
    os.makedirs(directory)
    with open(os.path.join(directory, "script.txt"), "w") as out:
        out.write(script)
    result = subprocess.run([binary, "--seed", "1", "script.txt", *arguments], cwd=directory,
                            capture_output=True, text=True)
    check(result.returncode == 0, f"{name}: the run failed: {result.stderr}")
    return directory


def raw(path):
    """A raw table as a list of lists of floats (trailing tab dropped)."""
    with open(path) as table:
        return [[float(v) for v in line.rstrip("\t").split("\t") if v not in ("NS", "SS")]
                for line in table.read().splitlines()]


def test_model1(binary, tmp):
    d = run(binary, tmp, "model1", MODEL1)
    r = mr.load_run(d)

    # Populations: the declared names in declaration order, then the kind
    # made by the gene loss, described by what it lost.
    check(list(r.populations["population"]) == ["zeta", "alpha", "Pop3"],
          f"population names {list(r.populations['population'])}")
    check(list(r.populations["declared"]) == [True, True, False], "declared flags")
    check(list(r.populations["kind"]) == ["population"] * 3, f"kinds {list(r.populations['kind'])}")
    check(r.populations["description"].iloc[2] == "zeta -vitamin",
          f"description of the new kind: {r.populations['description'].iloc[2]!r}")
    check(list(zip(r.substrates["substrate"], r.substrates["class"])) == [("sugar", "NS"), ("vitamin", "SS")],
          f"substrates {r.substrates.values.tolist()}")

    # Sizes: one row per generation (0..5), site and population.
    check(list(r.sizes.columns) == ["generation", "population", "x", "y", "z", "size"], "sizes columns")
    check(len(r.sizes) == 6 * 2 * 3, f"{len(r.sizes)} size rows")
    site2 = raw(os.path.join(d, "statistics", "2.1.1_popSize.txt"))
    row = r.sizes[(r.sizes.generation == 5) & (r.sizes.population == "alpha") & (r.sizes.x == 2)]
    check(row["size"].tolist() == [site2[5][1]], f"alpha at (2,1) in generation 5: {row['size'].tolist()}")
    # The new kind exists only from the gene loss on (generation 4) and only at (2,1).
    pop3 = r.sizes[r.sizes.population == "Pop3"]
    check((pop3[pop3.generation < 3]["size"] == 0).all(), "Pop3 before the gene loss")
    check((pop3[(pop3.generation >= 4) & (pop3.x == 2)]["size"] > 0).all(), "Pop3 at (2,1) after the gene loss")
    check((pop3[pop3.x == 1]["size"] == 0).all(), "Pop3 at (1,1)")
    # The whole-lattice totals are the sums over the sites (to 6 digits).
    summed = r.sizes.groupby(["generation", "population"])["size"].sum()
    for _, t in r.totals.iterrows():
        s = summed[(t.generation, t.population)]
        check(abs(s - t["size"]) <= 1e-5 * max(abs(s), 1.0), f"total of {t.population} in {t.generation}")

    # Concentrations: the declared initial values in generation 0, every site.
    c0 = r.concentrations[r.concentrations.generation == 0]
    check(sorted(c0[c0.substrate == "sugar"]["concentration"]) == [0.01, 0.01], "sugar in generation 0")
    check(sorted(c0[c0.substrate == "vitamin"]["concentration"]) == [0.002, 0.002], "vitamin in generation 0")
    check(set(c0["class"]) == {"NS", "SS"}, "substrate classes")
    m0 = r.substrate_means[r.substrate_means.generation == 0].set_index("substrate")["concentration"]
    check(math.isclose(m0["sugar"], 0.01, rel_tol=1e-6) and math.isclose(m0["vitamin"], 0.002, rel_tol=1e-6),
          f"substrate means in generation 0: {m0.to_dict()}")

    # Allele shares of zeta's vitamin gene in generation 0: the declared 0.25 and 0.75.
    shares = r.allele_shares[(r.allele_shares.population == "zeta") & (r.allele_shares.gene == "vitamin")
                             & (r.allele_shares.generation == 0)]
    check(sorted(zip(shares.allele, shares.share)) == [(30.0, 0.25), (70.0, 0.75)],
          f"zeta's vitamin alleles in generation 0: {shares[['allele', 'share']].values.tolist()}")
    # Per site, in individuals: half of zeta's 2e6 at each site, 3/4 of it with 70.
    site_alleles = r.alleles[(r.alleles.gene == "vitamin") & (r.alleles.generation == 0) & (r.alleles.x == 1)
                             & (r.alleles.allele == 70.0)]
    check(site_alleles["individuals"].tolist() == [750000.0], f"allele 70 at (1,1): {site_alleles.values.tolist()}")
    check(r.spectra.empty and r.global_spectra.empty, "model 1 has no spectra")

    # Events: the gene loss, parsed into its columns.
    loss = r.events[r.events.kind == "gene_loss"]
    check(len(loss) == 1, f"{len(loss)} gene loss events")
    if len(loss) == 1:
        e = loss.iloc[0]
        check((e.generation, e.x, e.y, e.z) == (4, 2, 1, 1), f"gene loss at {(e.generation, e.x, e.y, e.z)}")
        check(e["values"] == [0.0, 1.0, 0.0], f"gene loss values {e['values']}")


def test_model2(binary, tmp):
    d = run(binary, tmp, "model2", MODEL2, "2")
    r = mr.load_run(d)
    check(list(r.populations["population"]) == ["Evolver"], "model 2 population")
    g = r.global_spectra
    check(list(g.columns) == ["generation", "population", "gene", "position", "allele", "share"],
          "global spectra columns")
    first = g[g.generation == 0]
    check(list(zip(first.allele, first.share)) == [(20.0, 0.5), (50.0, 0.25), (80.0, 0.25)],
          f"global spectrum in generation 0: {first[['allele', 'share']].values.tolist()}")
    last = g[g.generation == 4]
    check(list(last.allele) == [20.0, 50.0, 80.0, 99.0], f"alleles in generation 4: {list(last.allele)}")
    check(math.isclose(last.share.sum(), 1.0, rel_tol=1e-5), "the shares of generation 4 sum to 1")
    # At site (1,1) the mutation never happened: no allele 99 there at any time.
    s = r.spectra
    check(not ((s.x == 1) & (s.y == 1) & (s.allele == 99.0)).any(), "allele 99 at site (1,1)")
    mutated = s[(s.y == 2) & (s.allele == 99.0)]
    check(list(mutated.generation) == [3, 4], f"generations of allele 99 at (1,2): {list(mutated.generation)}")
    mutation = r.events[r.events.kind == "mutation"]
    check(len(mutation) == 1 and mutation.iloc[0]["values"][2:4] == [80.0, 99.0]
          and mutation.iloc[0]["generation"] == 3,
          f"mutation event {mutation.values.tolist()}")
    check(r.alleles.empty and r.allele_shares.empty, "model 2 has no allele tables")


def test_default_names(binary, tmp):
    r = mr.load_run(run(binary, tmp, "defaults", DEFAULT_NAMES))
    check(list(r.substrates["substrate"]) == ["N0", "N1"], f"default substrate names {list(r.substrates['substrate'])}")
    check(list(r.populations["population"]) == ["P1"], f"default population name {list(r.populations['population'])}")
    check(sorted(set(r.substrate_means["substrate"])) == ["N0", "N1"], "substrate means names")


def test_summary_and_errors(tmp):
    study = os.path.join(tmp, "study")
    os.makedirs(study)
    with open(os.path.join(study, "summary.tsv"), "w") as out:
        out.write("run\tseed\tK_DEATH\tzeta\talpha\texit_status\n"
                  "run-0001\t1\t1e-9\t2000\t10\t0\n"
                  "run-0002\t2\t1e-9\tNA\tNA\tNA\n")
    summary = mr.load_summary(study)
    check(list(summary.columns) == ["run", "seed", "K_DEATH", "zeta", "alpha", "exit_status"], "summary columns")
    check(summary["zeta"].iloc[0] == 2000 and math.isnan(summary["zeta"].iloc[1]), "summary values")
    for path, text in ((os.path.join(tmp, "nowhere"), "no such run directory"),
                       (study, "popSize.txt is missing")):
        try:
            mr.load_run(path)
            check(False, f"load_run({path}) did not fail")
        except FileNotFoundError as error:
            check(text in str(error), f"load_run({path}): {error}")


def main():
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        test_model1(binary, tmp)
        test_model2(binary, tmp)
        test_default_names(binary, tmp)
        test_summary_and_errors(tmp)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("results loader test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
