// Counts and modpack differences in the launcher's French wording.

// 0 and 1 take the singular ("0 mod manquant", "1 mod importé").
export function formatCount(count, singular, plural) {
  return `${count} ${count > 1 ? plural : singular}`;
}

const listLength = (list) => (Array.isArray(list) ? list.length : 0);

export function describeModpackDifferences(state) {
  return [
    [state?.missingFiles, 'mod manquant', 'mods manquants'],
    [state?.outdatedFiles, 'mod à retélécharger', 'mods à retélécharger'],
    [state?.extraFiles, 'mod à retirer', 'mods à retirer'],
  ]
    .filter(([list]) => listLength(list) > 0)
    .map(([list, singular, plural]) => formatCount(listLength(list), singular, plural))
    .join(', ');
}
