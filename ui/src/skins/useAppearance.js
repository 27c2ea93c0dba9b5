// The appearance panel's state, held beside the flow state, and its actions.
import { useMemo, useRef, useState } from 'react';
import { messageDialog, openFileDialog } from '../bridge/index.js';
import { createAppearanceActions, findSkin, isAppearanceBusy } from './appearanceFlow.js';
import { clearSkinSnapshotCache, forgetSkinSnapshots, resetSkinSnapshotRenderer } from './skinSnapshots.js';

export function useAppearance({ invoke, account, setAccount, setAvatarRefreshKey, setDiscreteAccountFeedback }) {
  const [isAppearanceOpen, setIsAppearanceOpen] = useState(false);
  const [skinLibrary, setSkinLibrary] = useState(null);
  const [selectedSkinId, setSelectedSkinId] = useState(null);
  const [renameValue, setRenameValue] = useState('');
  const [newSkinVariant, setNewSkinVariant] = useState('classic');
  const [appearanceFeedback, setAppearanceFeedback] = useState(null);
  const [isLoadingSkins, setIsLoadingSkins] = useState(false);
  const [isImportingSkin, setIsImportingSkin] = useState(false);
  const [isApplyingSkin, setIsApplyingSkin] = useState(false);
  const [isDeletingSkin, setIsDeletingSkin] = useState(false);
  const [isRenamingSkin, setIsRenamingSkin] = useState(false);

  const state = {
    account,
    skinLibrary,
    selectedSkinId,
    renameValue,
    newSkinVariant,
    isLoadingSkins,
    isImportingSkin,
    isApplyingSkin,
    isDeletingSkin,
    isRenamingSkin,
  };
  const latest = useRef(state);
  latest.current = state;

  const actions = useMemo(
    () =>
      createAppearanceActions({
        invoke,
        openFileDialog,
        messageDialog,
        latest: () => latest.current,
        snapshots: { clearSkinSnapshotCache, forgetSkinSnapshots, resetSkinSnapshotRenderer },
        set: {
          isAppearanceOpen: setIsAppearanceOpen,
          skinLibrary: setSkinLibrary,
          selectedSkinId: setSelectedSkinId,
          renameValue: setRenameValue,
          appearanceFeedback: setAppearanceFeedback,
          discreteAccountFeedback: setDiscreteAccountFeedback,
          account: setAccount,
          avatarRefreshKey: setAvatarRefreshKey,
          isLoadingSkins: setIsLoadingSkins,
          isImportingSkin: setIsImportingSkin,
          isApplyingSkin: setIsApplyingSkin,
          isDeletingSkin: setIsDeletingSkin,
          isRenamingSkin: setIsRenamingSkin,
        },
      }),
    [invoke, setAccount, setAvatarRefreshKey, setDiscreteAccountFeedback],
  );

  const panelProps = {
    account,
    appearanceFeedback,
    isApplyingSkin,
    isAppearanceBusy: isAppearanceBusy(state),
    isImportingSkin,
    isLoadingSkins,
    newSkinVariant,
    renameValue,
    selectedSkin: findSkin(skinLibrary, selectedSkinId),
    selectedSkinId,
    skinLibrary,
    onApplySelectedSkin: actions.applySelectedSkin,
    onClose: actions.closeAppearancePanel,
    onDeleteSelectedSkin: actions.deleteSelectedSkin,
    onImportSkin: actions.importSkin,
    onRenameSelectedSkin: actions.renameSelectedSkin,
    onRenameValueChange: setRenameValue,
    onSelectSkin: actions.selectSkin,
    onSetAppearanceFeedback: setAppearanceFeedback,
    onSetNewSkinVariant: setNewSkinVariant,
  };

  return {
    isAppearanceOpen,
    panelProps,
    openAppearancePanel: actions.openAppearancePanel,
    forgetAppearance: actions.forgetAppearance,
  };
}
