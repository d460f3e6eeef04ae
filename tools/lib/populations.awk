# Tells what every population of a run is, from popCodes.txt and the names of
# the table columns (names.awk): cells or phages, and for the kinds that arose
# during the run a label that says what they are:
#   Inf4: Sensitive infected by T1     (host with the same genes, phage of that type)
#   Phage6: phage of type 1            (added by ADD_PHAGE)
#   Pop7: producer -Pvitamin +sugar    (the closest earlier kind with other genes,
#                                       and the genes gained (+) and lost (-))
# Genes are named as in the allele file names: the substrate's name for N and
# S genes, "P" and the name for P genes, IM k and CH k.
#
# Usage: awk -v names=FILE -v ns=FILE -v ss=FILE -f populations.awk popCodes.txt
# names: one column name per line (population 1, 2, ...); ns, ss: the
# substrate names in number order, one per line. Prints one line per
# population: "cell" or "phage", a tab, the label.

function substrate(list, count, g, fallback) {
    return (g <= count) ? list[g] : fallback (g - 1)
}

function addGenes(q, part, letter,    n, bits, b) {
    n = split(part, bits, " ")
    for (b = 1; b <= n; b++) if (bits[b] == "1") {
        if (letter == "N") gene[q, substrate(nsName, nsCount, b, "N")] = 1
        else if (letter == "S") gene[q, substrate(ssName, ssCount, b, "S")] = 1
        else gene[q, "P" substrate(ssName, ssCount, b, "S")] = 1
    }
}

function addMask(q, mask, prefix,    b) {
    for (b = 1; mask > 0; b++) { if (mask % 2 == 1) gene[q, prefix b] = 1; mask = int(mask / 2) }
}

function maskNumbers(mask,    b, out) {
    out = ""
    for (b = 1; mask > 0; b++) { if (mask % 2 == 1) out = out (out == "" ? "" : ", ") b; mask = int(mask / 2) }
    return out
}

# The genes of q and r compared: "+a +b -c" (sorted), "" when equal.
function difference(q, r,    key, parts, name, gained, lost, n, i, list, out) {
    n = 0
    for (key in gene) {
        split(key, parts, SUBSEP)
        if (parts[1] == q && !((r, parts[2]) in gene)) list[++n] = "+" parts[2]
        if (parts[1] == r && !((q, parts[2]) in gene)) list[++n] = "-" parts[2]
    }
    # Insertion sort: gained genes first, then lost ones, each by name.
    for (i = 2; i <= n; i++) {
        name = list[i]
        for (k = i - 1; k >= 1 && list[k] > name; k--) list[k + 1] = list[k]
        list[k + 1] = name
    }
    out = ""
    for (i = 1; i <= n; i++) out = out (out == "" ? "" : " ") list[i]
    return out
}

function distance(q, r,    d) {
    d = difference(q, r)
    return d == "" ? 0 : split(d, unused, " ")
}

BEGIN {
    while ((getline line < names) > 0) name[++count] = line
    while (ns != "" && (getline line < ns) > 0) nsName[++nsCount] = line
    while (ss != "" && (getline line < ss) > 0) ssName[++ssCount] = line
}

/^P[0-9]+:/ {
    q = substr($1, 2) + 0
    n = split($0, part, "|")
    addGenes(q, part[2], "N"); addGenes(q, part[3], "S"); addGenes(q, part[4], "P")
    split(part[5], f, ":"); addMask(q, f[2] + 0, "IM")
    split(part[6], f, ":"); phages[q] = f[2] + 0
    split(part[7], f, ":"); addMask(q, f[2] + 0, "CH")
    hasGenes[q] = 0
    for (key in gene) { split(key, p2, SUBSEP); if (p2[1] == q) hasGenes[q] = 1 }
    codes = (q > codes) ? q : codes
}

END {
    if (codes > count) count = codes
    for (q = 1; q <= count; q++) {
        label = (q in name) ? name[q] : "P" q
        if (!(q in phages)) { print "cell\t" label; continue }
        arising = (label ~ /^(Pop|Inf|Phage)[0-9]+$/)
        if (phages[q] > 0 && !hasGenes[q]) kind[q] = "phage"
        else if (phages[q] > 0) kind[q] = "infected"
        else kind[q] = "cell"
        if (!arising) { print (kind[q] == "phage" ? "phage" : "cell") "\t" label; continue }
        if (kind[q] == "phage") {
            print "phage\t" label ": phage of type " maskNumbers(phages[q])
        } else if (kind[q] == "infected") {
            host = ""; phage = ""
            for (r = 1; r < q; r++) {
                if (host == "" && kind[r] == "cell" && distance(q, r) == 0) host = (r in name) ? name[r] : "P" r
                if (phage == "" && kind[r] == "phage" && phages[r] == phages[q]) phage = (r in name) ? name[r] : "P" r
            }
            if (phage == "") phage = "phage of type " maskNumbers(phages[q])
            print "cell\t" label ": " (host == "" ? "?" : host) " infected by " phage
        } else {
            # Transfer and loss keep the strategy and change the genes: an
            # earlier kind with the same genes is not the source.
            best = 0; bestDistance = 0
            for (r = 1; r < q; r++) {
                if (kind[r] != "cell") continue
                d = distance(q, r)
                if (d == 0) continue
                if (best == 0 || d < bestDistance) { best = r; bestDistance = d }
            }
            if (best == 0) print "cell\t" label
            else print "cell\t" label ": " ((best in name) ? name[best] : "P" best) " " difference(q, best)
        }
    }
}
