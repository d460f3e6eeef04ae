# Names the columns of a whole-lattice table (popSize.txt, or one class of the
# substrate means of dump.substr.txt) after the biography files of the run.
#
# A biography file (statistics/biography/NAME.txt) has one line per recorded
# generation: the generation, then one value per site. Summed over the sites
# (populations) or averaged (substrates), a line equals the value of one column
# of the table at that generation, so the column takes the name of the file
# whose whole series matches it.
#
# Usage: awk -F'\t' -v mode=sum|mean -v count=K -v fallback=PREFIX \
#            -f names.awk TABLE BIOGRAPHY...
# TABLE has one line per generation (line 1 is generation 0) with K values.
# Prints K lines: the name of column 1, 2, ... K. A column that matches no file
# is called PREFIX followed by its number.

function trailingNumber(name,    m) {
    if (match(name, /[0-9]+(\(PHAGE\))?$/)) {
        m = substr(name, RSTART, RLENGTH)
        sub(/\(PHAGE\)$/, "", m)
        return m + 0
    }
    return -1
}

function close_enough(a, b,    d, scale) {
    d = a - b; if (d < 0) d = -d
    scale = (a < 0 ? -a : a); if ((b < 0 ? -b : b) > scale) scale = (b < 0 ? -b : b)
    return d <= 1e-3 * scale + 1e-9
}

FNR == 1 {
    current = FILENAME
    if (current != ARGV[1]) {
        files[++fileCount] = current
        label = current
        sub(/^.*\//, "", label)
        sub(/\.txt$/, "", label)
        fileName[current] = label
    }
}

current == ARGV[1] {
    generationCount = FNR
    for (c = 1; c <= count; c++) table[FNR - 1, c] = ($c == "" ? 0 : $c + 0)
    next
}

# The header line names the file's subject and lists the sites.
$2 ~ /^\(/ { fileName[current] = $1; next }

$1 ~ /^-?[0-9]+$/ {
    total = 0; sites = 0
    for (i = 2; i <= NF; i++) if ($i != "") { total += $i; sites++ }
    if (mode == "mean" && sites > 0) total /= sites
    value[current, $1 + 0] = total
    generations[current] = generations[current] " " ($1 + 0)
}

END {
    for (c = 1; c <= count; c++) {
        best = ""; bestRank = 0
        for (f = 1; f <= fileCount; f++) {
            file = files[f]
            if (used[file] || generations[file] == "") continue
            n = split(generations[file], labels, " ")
            compared = 0; nonzero = 0; ok = 1
            for (g = 1; g <= n; g++) {
                gen = labels[g]
                if (gen >= generationCount) continue
                compared++
                if (!close_enough(value[file, gen], table[gen, c])) { ok = 0; break }
                if (table[gen, c] != 0) nonzero = 1
            }
            if (!ok || compared == 0) continue
            # Populations are numbered from 1 (P3, Pop3), substrates from 0 (N0).
            numbered = (trailingNumber(fileName[file]) == (mode == "mean" ? c - 1 : c))
            # A series of zeros matches any empty column: trust it only when
            # the name carries the column's number.
            if (!nonzero && !numbered) continue
            rank = (nonzero ? 2 : 0) + (numbered ? 1 : 0)
            if (rank > bestRank) { best = file; bestRank = rank }
        }
        if (best != "") { used[best] = 1; print fileName[best] }
        else print fallback (mode == "mean" ? c - 1 : c)
    }
}
