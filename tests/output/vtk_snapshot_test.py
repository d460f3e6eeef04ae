"""Checks the ParaView output of microcosm (--vtk N) with VTK's own XML image
data reader: every snapshot listed in vtk/lattice.pvd opens, has one cell per
site with unit spacing, carries one field per substrate and population
(populations that arise during the run included) and holds, in every site,
the values of the run's per-site tables at that generation.

Usage: vtk_snapshot_test.py MICROCOSM_BINARY
Exit status 77 (skipped) when python3-vtk9 is not installed.
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

try:
    from vtkmodules.vtkIOXML import vtkXMLImageDataReader
except ImportError:
    print("python3-vtk9 is not installed: test skipped")
    sys.exit(77)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)
    return condition


def run(binary, directory, script, *arguments):
    os.makedirs(directory)
    result = subprocess.run([binary, "--seed", "1", *arguments, script],
                            cwd=directory, capture_output=True, text=True)
    return result


def table_row(path, generation):
    """The values of line `generation` (tables start at generation 0) of a
    raw per-site table, without its trailing empty field and labels."""
    with open(path) as table:
        lines = table.read().split("\n")
    return [float(v) for v in lines[generation].split("\t") if v not in ("", "NS", "SS")]


def close(a, b):
    # The tables print 6 significant digits.
    return abs(a - b) <= 5e-6 * max(abs(a), abs(b)) + 1e-30


def check_run(label, directory, shape, substrates, populations, declared, period):
    nx, ny, nz = shape
    collection = os.path.join(directory, "vtk", "lattice.pvd")
    if not check(os.path.exists(collection), f"{label}: no vtk/lattice.pvd"):
        return
    entries = ET.parse(collection).getroot().find("Collection").findall("DataSet")
    steps = [int(e.get("timestep")) for e in entries]
    with open(os.path.join(directory, "popSize.txt")) as sizes:
        last = len(sizes.read().splitlines()) - 1
    check(steps == list(range(0, last + 1, period)),
          f"{label}: timesteps {steps} are not every {period} generations of 0..{last}")
    names = substrates + populations
    arising = set()
    for entry in entries:
        generation = int(entry.get("timestep"))
        path = os.path.join(directory, "vtk", entry.get("file"))
        check(os.path.basename(path) == "lattice_%06d.vti" % generation, f"{label}: file name {path}")
        reader = vtkXMLImageDataReader()
        reader.SetFileName(path)
        reader.Update()
        image = reader.GetOutput()
        where = f"{label} generation {generation}"
        check(image.GetDimensions() == (nx + 1, ny + 1, nz + 1), f"{where}: dimensions {image.GetDimensions()}")
        check(image.GetSpacing() == (1.0, 1.0, 1.0), f"{where}: spacing {image.GetSpacing()}")
        check(image.GetOrigin() == (0.5, 0.5, 0.5), f"{where}: origin {image.GetOrigin()}")
        check(image.GetNumberOfCells() == nx * ny * nz, f"{where}: {image.GetNumberOfCells()} cells")
        cells = image.GetCellData()
        found = [cells.GetArrayName(i) for i in range(cells.GetNumberOfArrays())]
        # A population that arises later has no field before it exists.
        minimum = len(substrates) + declared
        if not check(len(found) >= minimum and found == names[:len(found)],
                     f"{where}: fields {found}, expected {names}"):
            continue
        arising.update(found[minimum:])
        for i in range(nx):
            for j in range(ny):
                for k in range(nz):
                    tag = f"{i + 1}.{j + 1}.{k + 1}"
                    cell = image.ComputeCellId([i, j, k])
                    statistics = os.path.join(directory, "statistics")
                    expected = table_row(os.path.join(statistics, tag + "_dump.substr.txt"), generation)
                    expected += table_row(os.path.join(statistics, tag + "_popSize.txt"), generation)
                    # Columns of populations that arise later are missing from earlier lines.
                    expected += [0.0] * (len(found) - len(expected))
                    actual = [cells.GetArray(f).GetValue(cell) for f in range(len(found))]
                    ok = all(close(a, e) for a, e in zip(actual, expected))
                    if not check(ok, f"{where}: site ({tag}) holds {actual}, the tables {expected}"):
                        return
    check(arising == set(populations[declared:]), f"{label}: fields of arising populations {sorted(arising)}")


def main():
    binary = os.path.abspath(sys.argv[1])
    examples = os.path.join(ROOT, "examples")
    with tempfile.TemporaryDirectory() as tmp:
        # A 3-D lattice with gradients and held substrates (model 1).
        d = os.path.join(tmp, "gradient")
        r = run(binary, d, os.path.join(examples, "gradient_holds.txt"), "--vtk", "100")
        check(r.returncode == 0, f"gradient_holds run failed: {r.stderr}")
        check_run("gradient_holds", d, (6, 6, 3), ["food", "mineral"], ["Grazer"], 1, 100)

        # Phages: infected populations arise during the run and get fields of their own.
        d = os.path.join(tmp, "phages")
        r = run(binary, d, os.path.join(examples, "phages.txt"), "--vtk=150")
        check(r.returncode == 0, f"phages run failed: {r.stderr}")
        check_run("phages", d, (4, 4, 1), ["glucose"],
                  ["Sensitive", "Immune", "T1", "Inf4", "Phage5", "Inf6", "Inf7"], 3, 150)

        # Model 2, and the snapshots of an earlier run in the same directory are replaced.
        d = os.path.join(tmp, "spectra")
        os.makedirs(d)
        r = subprocess.run([binary, "--seed", "1", "--vtk", "7", os.path.join(examples, "spectra_model2.txt"), "2"],
                           cwd=d, capture_output=True, text=True)
        check(r.returncode == 0, f"spectra_model2 run failed: {r.stderr}")
        r = subprocess.run([binary, "--seed", "1", "--vtk", "50", os.path.join(examples, "spectra_model2.txt"), "2"],
                           cwd=d, capture_output=True, text=True)
        check(r.returncode == 0, f"second spectra_model2 run failed: {r.stderr}")
        check(not os.path.exists(os.path.join(d, "vtk", "lattice_000007.vti")),
              "a snapshot of the earlier run (every 7 generations) was left in vtk/")
        check_run("spectra_model2", d, (4, 4, 1), ["glucose"], ["Evolver"], 1, 50)

        # A vtk path that cannot be a directory: the run goes on, the log says why.
        d = os.path.join(tmp, "blocked")
        os.makedirs(d)
        open(os.path.join(d, "vtk"), "w").close()
        r = subprocess.run([binary, "--seed", "1", "--vtk", "100", os.path.join(examples, "phages.txt")],
                           cwd=d, capture_output=True, text=True)
        with open(os.path.join(d, "log.txt")) as log:
            text = log.read()
        check("Cannot write vtk: the ParaView output of this generation is lost" in text,
              "no message about the unwritable vtk directory in log.txt")
        check(os.path.getsize(os.path.join(d, "popSize.txt")) > 0, "the blocked run did not write its tables")

        # Bad option values are refused before anything runs.
        for value in ("0", "-5", "ten", ""):
            r = subprocess.run([binary, "--vtk=" + value, "none.txt"], cwd=tmp, capture_output=True, text=True)
            check(r.returncode == 2, f"--vtk={value} gave status {r.returncode}")
            wanted = (f'--vtk needs a whole number of generations from 1, not "{value}"' if value else
                      "--vtk needs a whole number of generations from 1 (see --help)")
            check(wanted in r.stderr,
                  f"--vtk={value}: message {r.stderr!r}")

    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("vtk snapshot test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
