"""Readers of the files that one microcosm run writes into its directory.

The raw tables (popSize.txt, dump.substr.txt and their per-site forms under
statistics/) have no header and no generation column: line k (from 0) is
generation k, and every value is followed by a tab. Their columns are named
here after the biography files (statistics/biography/NAME.txt), whose values
per site are the same numbers, written the same way.
"""
import glob
import os
import re

import pandas as pd

_SITE_TAG = re.compile(r"^(\d+)\.(\d+)\.(\d+)")
_NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")

# Event kinds, tested in this order against the text after the site.
_EVENT_KINDS = [
    ("mutation", re.compile(r"Mutation")),
    ("transfer", re.compile(r"HGT|transfered genes")),
    ("gene_loss", re.compile(r"SGL|deleted genes")),
    ("phage", re.compile(r"Virus")),
    ("inflow", re.compile(r"SUBSTRATE concentration became")),
    ("flow", re.compile(r"^Flow became")),
    ("cycle", re.compile(r"Periodic Substrate Pattern")),
    ("wave", re.compile(r"Substrate wave")),
]


def _raw_lines(path):
    """The lines of a raw table, each a list of its fields without the
    trailing empty field."""
    rows = []
    with open(path) as table:
        for line in table.read().split("\n"):
            if line == "":
                continue
            fields = line.split("\t")
            if fields and fields[-1] == "":
                fields.pop()
            rows.append(fields)
    return rows


def _split_substrates(fields):
    """("NS", values..., "SS", values...) -> (NS values, SS values)."""
    ns, ss, part = [], [], None
    for field in fields:
        if field in ("NS", "SS"):
            part = field
        elif part == "NS":
            ns.append(field)
        elif part == "SS":
            ss.append(field)
    return ns, ss


def _site_of(path):
    match = _SITE_TAG.match(os.path.basename(path))
    return tuple(int(v) for v in match.groups()) if match else None


class _Biographies:
    """The biography files of a run: name, whether the file has the header
    line of set-up, and the values per generation as written (text)."""

    def __init__(self, directory):
        self.files = []
        for path in sorted(glob.glob(os.path.join(directory, "statistics", "biography", "*.txt"))):
            stem = os.path.splitext(os.path.basename(path))[0]
            header, series = None, {}
            with open(path) as lines:
                for line in lines.read().split("\n"):
                    fields = line.split("\t")
                    if fields and fields[-1] == "":
                        fields.pop()
                    if len(fields) > 1 and fields[1].startswith("("):
                        header = fields[0]
                    elif fields and re.fullmatch(r"-?\d+", fields[0]):
                        series[int(fields[0])] = fields[1:]
            self.files.append({"stem": stem, "name": header if header is not None else stem,
                               "declared": header is not None, "series": series})


def _match_columns(columns, biographies, fallback, used, first_number=1):
    """Names the columns of per-site tables after the biography file whose
    values agree in every site and generation.

    columns: one dict per column, generation -> list of the site values (text).
    Returns one name per column; a column without a match is called fallback
    and its number (counted from first_number: 1 for populations, 0 for
    substrates, as the program names them)."""
    names = []
    for c, column in enumerate(columns):
        candidates = []
        for f, bio in enumerate(biographies.files):
            if f in used or not bio["series"]:
                continue
            common = [g for g in bio["series"] if g in column]
            # A sample of the generations tells the series apart well enough.
            common = common[::max(1, len(common) // 200)]
            if common and all(_same_values(bio["series"][g], column[g]) for g in common):
                candidates.append(f)
        # Identical series (all zero, say) are told apart by the number in
        # the name (Pop7, Inf4, N0, ...).
        numbered = [f for f in candidates if _trailing_number(biographies.files[f]["stem"]) == c + first_number]
        chosen = (numbered or candidates or [None])[0]
        if chosen is None:
            names.append(f"{fallback}{c + first_number}")
        else:
            used.add(chosen)
            names.append(biographies.files[chosen]["name"])
    return names


def _same_values(a, b):
    if len(a) != len(b):
        return False
    for x, y in zip(a, b):
        if x != y:
            try:
                if abs(float(x) - float(y)) > 1e-6 * max(abs(float(x)), abs(float(y))):
                    return False
            except ValueError:
                return False
    return True


def _trailing_number(name):
    match = re.search(r"(\d+)$", name)
    return int(match.group(1)) if match else None


def _mask_numbers(mask):
    return [b + 1 for b in range(32) if (mask >> b) & 1]


def _read_codes(path):
    """popCodes.txt -> list of dicts with the gene numbers of every kind."""
    codes = []
    if not os.path.exists(path):
        return codes
    pattern = re.compile(r"^P(\d+):\t\|(.*)\|(.*)\|(.*)\| immune: (\d+) \| phages: (\d+) \| chemotaxis: (\d+) \|")
    with open(path) as lines:
        for line in lines:
            match = pattern.match(line)
            if not match:
                continue
            bits = [[b + 1 for b, v in enumerate(part.split()) if v == "1"] for part in match.group(2, 3, 4)]
            codes.append({"number": int(match.group(1)), "n_genes": bits[0], "s_genes": bits[1],
                          "p_genes": bits[2], "immune": _mask_numbers(int(match.group(5))),
                          "phages": _mask_numbers(int(match.group(6))),
                          "chemotaxis": _mask_numbers(int(match.group(7))),
                          "code": line.split("\t", 1)[1].strip()})
    return codes


def _gene_set(code, ns_names=(), ss_names=()):
    """The genes of a population code, named as in the allele file names: the
    substrate's name for N and S genes, "P" and the name for P genes, IM k and
    CH k."""
    def named(names, g, fallback):
        return names[g - 1] if g <= len(names) else f"{fallback}{g - 1}"
    genes = set()
    genes.update(named(ns_names, g, "N") for g in code["n_genes"])
    genes.update(named(ss_names, g, "S") for g in code["s_genes"])
    genes.update("P" + named(ss_names, g, "S") for g in code["p_genes"])
    genes.update(f"IM{g}" for g in code["immune"])
    genes.update(f"CH{g}" for g in code["chemotaxis"])
    return genes


def _describe(populations, codes, ns_names, ss_names):
    """What every population is: declared ones by their name; infected kinds
    by host and phage; phages by their type; other kinds that arose by the
    genes they gained or lost against the closest kind before them."""
    descriptions = []
    for i, row in enumerate(populations):
        code = codes[i] if i < len(codes) else None
        if row["declared"] or code is None:
            descriptions.append(row["name"])
            continue
        earlier = list(range(i))
        if row["kind"] == "phage":
            descriptions.append(f"phage of type {', '.join(map(str, code['phages'])) or '?'}")
        elif row["kind"] == "infected":
            host = next((j for j in earlier if populations[j]["kind"] == "population"
                         and _gene_set(codes[j]) == _gene_set(code)), None)
            phage = next((j for j in earlier if populations[j]["kind"] == "phage"
                          and codes[j]["phages"] == code["phages"]), None)
            host_name = populations[host]["name"] if host is not None else "?"
            phage_name = populations[phage]["name"] if phage is not None else \
                f"phage of type {', '.join(map(str, code['phages']))}"
            descriptions.append(f"{host_name} infected by {phage_name}")
        else:
            genes = _gene_set(code, ns_names, ss_names)
            # Transfer and loss keep the strategy and change the genes, so an
            # earlier kind with the very same genes (another strategy) is not
            # the source.
            sources = [j for j in earlier if populations[j]["kind"] == "population"
                       and _gene_set(codes[j], ns_names, ss_names) != genes]
            if not sources:
                descriptions.append(" ".join(sorted(genes)) or "no genes")
                continue
            source = min(sources, key=lambda j: (len(genes ^ _gene_set(codes[j], ns_names, ss_names)), j))
            gained = sorted(genes - _gene_set(codes[source], ns_names, ss_names))
            lost = sorted(_gene_set(codes[source], ns_names, ss_names) - genes)
            parts = ([f"+{' +'.join(gained)}"] if gained else []) + ([f"-{' -'.join(lost)}"] if lost else [])
            descriptions.append(f"{populations[source]['name']} {' '.join(parts)}".strip())
    return descriptions


class Run:
    """The outputs of one run as pandas data frames (long form).

    populations     number (from 1, the column of the tables), population (name),
                    kind (population, infected, phage), declared, description
                    (what a kind that arose during the run is), code (popCodes.txt)
    substrates      substrate, class (NS or SS), number (from 1)
    sizes           generation, population, x, y, z, size (individuals per site)
    concentrations  generation, substrate, class, x, y, z, concentration
    totals          generation, population, size (whole lattice, popSize.txt)
    substrate_means generation, substrate, class, concentration (dump.substr.txt)
    allele_shares   model 1: generation, population, gene, allele, share of the
                    population over the whole lattice
    alleles         model 1: generation, site_number (the population's number
                    at that site), gene, allele, x, y, z, individuals
    spectra         model 2: generation, population, gene, x, y, z, position,
                    allele, share
    global_spectra  model 2: generation, population, gene, position, allele, share
    events          generation, x, y, z, kind, population, values, text
    """

    def __init__(self, path):
        self.path = os.path.abspath(path)
        if not os.path.isdir(self.path):
            raise FileNotFoundError(f"no such run directory: {path}")
        for table in ("popSize.txt", "dump.substr.txt"):
            if not os.path.exists(os.path.join(self.path, table)):
                raise FileNotFoundError(f"{os.path.join(path, table)} is missing: is {path} a run directory?")
        biographies = _Biographies(self.path)
        self._read_site_tables(biographies)
        self._read_totals()
        self._read_alleles()
        self._read_spectra()
        self.events = _read_events(os.path.join(self.path, "events.txt"), self.populations)

    def name_of(self, number):
        """The name of population `number` (from 1)."""
        return self._names[number - 1]

    def _read_site_tables(self, biographies):
        statistics = os.path.join(self.path, "statistics")
        size_files = sorted(glob.glob(os.path.join(statistics, "*_popSize.txt")), key=_site_of)
        substrate_files = sorted(glob.glob(os.path.join(statistics, "*_dump.substr.txt")), key=_site_of)
        self.sites = [_site_of(p) for p in size_files]
        sizes = [_raw_lines(p) for p in size_files]
        substrates = [[_split_substrates(fields) for fields in _raw_lines(p)] for p in substrate_files]
        codes = _read_codes(os.path.join(self.path, "popCodes.txt"))
        whole = _raw_lines(os.path.join(self.path, "popSize.txt"))
        count = max([len(r) for table in sizes for r in table] + [len(r) for r in whole] + [len(codes), 0])

        def column(tables, pick, c):
            # generation -> the values of every site (text, "0" where missing).
            series = {}
            for g in range(max((len(t) for t in tables), default=0)):
                values = []
                for t in tables:
                    row = pick(t[g]) if g < len(t) else []
                    values.append(row[c] if c < len(row) else "0")
                series[g] = values
            return series

        ns_count = max([len(r[0]) for t in substrates for r in t] + [0])
        ss_count = max([len(r[1]) for t in substrates for r in t] + [0])
        used = set()
        ns_names = _match_columns([column(substrates, lambda r: r[0], c) for c in range(ns_count)],
                                  biographies, "N", used, 0)
        ss_names = _match_columns([column(substrates, lambda r: r[1], c) for c in range(ss_count)],
                                  biographies, "S", used, 0)
        names = _match_columns([column(sizes, lambda r: r, c) for c in range(count)], biographies, "P", used)
        self._names = names

        rows = []
        for q, name in enumerate(names):
            stem = next((b["stem"] for b in biographies.files if b["name"] == name), name)
            code = codes[q] if q < len(codes) else None
            declared = any(b["name"] == name and b["declared"] for b in biographies.files)
            if stem.startswith("Inf") and not declared:
                kind = "infected"
            elif stem.startswith("Phage") or (code is not None and code["phages"] and not _gene_set(code)):
                kind = "phage"
            elif code is not None and code["phages"]:
                kind = "infected"
            else:
                kind = "population"
            rows.append({"number": q + 1, "population": name, "kind": kind, "declared": declared,
                         "code": code["code"] if code else ""})
        descriptions = _describe([{"name": r["population"], "kind": r["kind"], "declared": r["declared"]}
                                  for r in rows], codes, ns_names, ss_names)
        for r, d in zip(rows, descriptions):
            r["description"] = d
        self.populations = pd.DataFrame(rows, columns=["number", "population", "kind", "declared",
                                                       "description", "code"])
        self.substrates = pd.DataFrame(
            [{"substrate": n, "class": "NS", "number": i + 1} for i, n in enumerate(ns_names)] +
            [{"substrate": n, "class": "SS", "number": i + 1} for i, n in enumerate(ss_names)],
            columns=["substrate", "class", "number"])

        size_rows = []
        for site, table in zip(self.sites, sizes):
            x, y, z = site
            for g, fields in enumerate(table):
                for q in range(count):
                    value = float(fields[q]) if q < len(fields) else 0.0
                    size_rows.append((g, names[q], x, y, z, value))
        self.sizes = pd.DataFrame(size_rows, columns=["generation", "population", "x", "y", "z", "size"])
        concentration_rows = []
        for site, table in zip([_site_of(p) for p in substrate_files], substrates):
            x, y, z = site
            for g, (ns, ss) in enumerate(table):
                for values, names_of, kind in ((ns, ns_names, "NS"), (ss, ss_names, "SS")):
                    for s, value in enumerate(values):
                        concentration_rows.append((g, names_of[s], kind, x, y, z, float(value)))
        self.concentrations = pd.DataFrame(concentration_rows, columns=["generation", "substrate", "class",
                                                                        "x", "y", "z", "concentration"])
        self._ns_names, self._ss_names = ns_names, ss_names

    def _read_totals(self):
        rows = []
        for g, fields in enumerate(_raw_lines(os.path.join(self.path, "popSize.txt"))):
            for q, name in enumerate(self._names):
                rows.append((g, name, float(fields[q]) if q < len(fields) else 0.0))
        self.totals = pd.DataFrame(rows, columns=["generation", "population", "size"])
        rows = []
        for g, fields in enumerate(_raw_lines(os.path.join(self.path, "dump.substr.txt"))):
            ns, ss = _split_substrates(fields)
            for values, names, kind in ((ns, self._ns_names, "NS"), (ss, self._ss_names, "SS")):
                for s, value in enumerate(values):
                    name = names[s] if s < len(names) else f"{kind[0]}{s}"
                    rows.append((g, name, kind, float(value)))
        self.substrate_means = pd.DataFrame(rows, columns=["generation", "substrate", "class", "concentration"])

    def _read_alleles(self):
        statistics = os.path.join(self.path, "statistics")
        rows = []
        for path in sorted(glob.glob(os.path.join(statistics, "global_monomorph_concentration", "*.txt"))):
            match = re.match(r"monomorphConcentrationPop(\d+)_(.*)\.txt$", os.path.basename(path))
            if match:
                for g, allele, value in _allele_table(path):
                    rows.append((g, self._name_or_number(int(match.group(1))), match.group(2), allele, value))
        self.allele_shares = pd.DataFrame(rows, columns=["generation", "population", "gene", "allele", "share"])
        rows = []
        for path in sorted(glob.glob(os.path.join(statistics, "monomorph_concentration", "*.txt"))):
            match = re.match(r"(\d+)\.(\d+)\.(\d+)\.monomorphConcentrationPop(\d+)_(.*)\.txt$",
                             os.path.basename(path))
            if match:
                x, y, z, number = (int(v) for v in match.group(1, 2, 3, 4))
                for g, allele, value in _allele_table(path):
                    rows.append((g, number, match.group(5), allele, x, y, z, value))
        self.alleles = pd.DataFrame(rows, columns=["generation", "site_number", "gene", "allele",
                                                   "x", "y", "z", "individuals"])

    def _read_spectra(self):
        statistics = os.path.join(self.path, "statistics")
        rows = []
        for path in sorted(glob.glob(os.path.join(statistics, "spectra", "*.txt"))):
            match = re.match(r"(\d+)\.(\d+)\.(\d+)_Pop(\d+)_(.*)\.txt$", os.path.basename(path))
            if match:
                x, y, z, number = (int(v) for v in match.group(1, 2, 3, 4))
                for g, position, allele, share in _spectrum_table(path):
                    rows.append((g, self._name_or_number(number), match.group(5), x, y, z, position, allele, share))
        self.spectra = pd.DataFrame(rows, columns=["generation", "population", "gene", "x", "y", "z",
                                                   "position", "allele", "share"])
        rows = []
        for path in sorted(glob.glob(os.path.join(statistics, "global_spectra", "*.txt"))):
            match = re.match(r"Pop(\d+)_(.*)\.txt$", os.path.basename(path))
            if match:
                for g, position, allele, share in _spectrum_table(path):
                    rows.append((g, self._name_or_number(int(match.group(1))), match.group(2), position, allele,
                                 share))
        self.global_spectra = pd.DataFrame(rows, columns=["generation", "population", "gene", "position",
                                                          "allele", "share"])

    def _name_or_number(self, number):
        return self._names[number - 1] if 0 < number <= len(self._names) else f"P{number}"


def _allele_table(path):
    """(generation, allele value, value) of a model-1 allele concentration
    file: a header "Al.values:" with the allele values, then one line per
    generation."""
    with open(path) as table:
        lines = [line.split("\t") for line in table.read().split("\n") if line]
    if not lines or lines[0][0] != "Al.values:":
        return []
    alleles = [float(v) for v in lines[0][1:] if v != ""]
    result = []
    for fields in lines[1:]:
        g = int(fields[0])
        for a, value in zip(alleles, fields[1:]):
            result.append((g, a, float(value)))
    return result


def _spectrum_table(path):
    """(generation, position, allele value, share) of a model-2 spectrum file
    and its companion .alleles.tsv (the allele values from a generation on)."""
    values_path = path[:-len(".txt")] + ".alleles.tsv"
    changes = []
    if os.path.exists(values_path):
        with open(values_path) as table:
            for line in table.read().split("\n"):
                if line:
                    fields = line.split("\t")
                    changes.append((int(fields[0]), [float(v) for v in fields[1:]]))
    result = []
    current, next_change = None, 0
    with open(path) as table:
        for line in table.read().split("\n"):
            if not line:
                continue
            fields = line.split("\t")
            g = int(fields[0])
            while next_change < len(changes) and changes[next_change][0] <= g:
                current = changes[next_change][1]
                next_change += 1
            for position, share in enumerate(fields[1:]):
                allele = current[position] if current is not None and position < len(current) else float("nan")
                result.append((g, position + 1, allele, float(share)))
    return result


def _read_events(path, populations):
    """events.txt: "Iter G:<tab>text", the text often starting with the site
    "Cell: (i,j,k); "."""
    rows = []
    if os.path.exists(path):
        with open(path) as lines:
            for line in lines:
                match = re.match(r"^Iter (-?\d+):\t(.*)$", line.rstrip("\n"))
                if not match:
                    continue
                generation, text = int(match.group(1)), match.group(2)
                x = y = z = None
                rest = text
                cell = re.match(r"^Cell: \((\d+),(\d+),(\d+)\); (.*)$", text)
                if cell:
                    x, y, z = (int(v) for v in cell.group(1, 2, 3))
                    rest = cell.group(4)
                kind = next((k for k, pattern in _EVENT_KINDS if pattern.search(rest)), "other")
                number = re.search(r"[Pp]opulation (\d+)\b", rest)
                population = None
                if number and 0 < int(number.group(1)) <= len(populations):
                    population = populations.iloc[int(number.group(1)) - 1]["population"]
                values = [float(v) for v in _NUMBER.findall(rest)]
                rows.append((generation, x, y, z, kind, population, values, text))
    frame = pd.DataFrame(rows, columns=["generation", "x", "y", "z", "kind", "population", "values", "text"])
    for axis in ("x", "y", "z"):
        frame[axis] = frame[axis].astype("Int64")
    return frame


def load_run(path):
    """Loads the run directory `path` (where microcosm ran) into a Run."""
    return Run(path)


def load_summary(path):
    """Loads a tools/sweep study: `path` is its directory or its summary.tsv.
    One row per run: run, seed, the swept keys, the final whole-lattice size
    of every population, exit_status."""
    if os.path.isdir(path):
        path = os.path.join(path, "summary.tsv")
    return pd.read_csv(path, sep="\t", na_values=["NA"])
