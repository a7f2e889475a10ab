import { useEffect, useState } from "react";
import { Dialog } from "../../components/dialog";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../../components/tabs";
import { useSidebarData } from "../../app/sidebar-data";
import { OrgMembersTab } from "../members/org-members-tab";
import { OrgOverviewTab } from "./org-overview-tab";

type SettingsTab = "overview" | "members";

export interface OrganizationSettingsDialogProps {
  open: boolean;
  onClose: () => void;
  initialTab: SettingsTab;
}

/** The workspace's settings: its name (overview) and its people (members). */
export function OrganizationSettingsDialog({ open, onClose, initialTab }: OrganizationSettingsDialogProps) {
  const data = useSidebarData();
  const [tab, setTab] = useState<SettingsTab>(initialTab);

  // Each opening starts on the tab it was opened for.
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect
    if (open) setTab(initialTab);
  }, [open, initialTab]);

  const orgId = data.workspaceId;
  if (!orgId) return null;

  return (
    <Dialog open={open} onOpenChange={(next) => (next ? undefined : onClose())} title="Organization Settings" className="max-w-2xl">
      <Tabs value={tab} onValueChange={(value) => setTab(value === "members" ? "members" : "overview")}>
        <TabsList>
          <TabsTrigger value="overview">Overview</TabsTrigger>
          <TabsTrigger value="members">Members</TabsTrigger>
        </TabsList>
        <TabsContent value="overview">
          <OrgOverviewTab
            orgId={orgId}
            name={data.workspaceName}
            token={data.token}
            role={data.currentRole}
            onWorkspacesUpdated={data.workspacesUpdated}
          />
        </TabsContent>
        <TabsContent value="members">
          <OrgMembersTab
            orgId={orgId}
            token={data.token}
            currentUserId={data.currentUserId}
            role={data.currentRole}
            onMembersUpdated={data.membersUpdated}
            onWorkspacesUpdated={data.workspacesUpdated}
            {...(data.leaveWorkspace ? { onLeave: data.leaveWorkspace } : {})}
          />
        </TabsContent>
      </Tabs>
    </Dialog>
  );
}
