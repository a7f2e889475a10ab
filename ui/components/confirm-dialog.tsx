import type { ReactNode } from "react";
import { Alert } from "./alert";
import { Button } from "./button";
import { Dialog } from "./dialog";

export interface ConfirmDialogProps {
  open: boolean;
  title: ReactNode;
  description: ReactNode;
  confirmLabel: ReactNode;
  cancelLabel?: ReactNode;
  showCancel?: boolean;
  error?: ReactNode;
  busy?: boolean;
  /** The confirm button's text while busy (default "Working..."). */
  busyLabel?: ReactNode;
  onConfirm: () => void;
  onClose: () => void;
  tone?: "default" | "destructive";
}

/**
 * A small confirmation dialog. While busy the confirm button reads `busyLabel`, both
 * buttons are disabled and the dialog cannot be dismissed.
 */
export function ConfirmDialog({
  open,
  title,
  description,
  confirmLabel,
  cancelLabel = "Cancel",
  showCancel = true,
  error,
  busy = false,
  busyLabel = "Working...",
  onConfirm,
  onClose,
  tone = "default",
}: ConfirmDialogProps) {
  return (
    <Dialog
      open={open}
      onOpenChange={(next) => {
        if (!next && !busy) onClose();
      }}
      locked={busy}
      title={title}
      description={description}
      footer={
        <>
          {showCancel && (
            <Button variant="outline" disabled={busy} onClick={onClose}>
              {cancelLabel}
            </Button>
          )}
          <Button variant={tone === "destructive" ? "destructive" : "primary"} disabled={busy} onClick={onConfirm}>
            {busy ? busyLabel : confirmLabel}
          </Button>
        </>
      }
    >
      {error ? <Alert tone="destructive">{error}</Alert> : null}
    </Dialog>
  );
}
